// One FunctionFS function with a mass-storage interface (SCSI, Bulk-Only Transport):
// its descriptors and strings on ep0, the two bulk endpoints, and the control requests
// the class has (Get Max LUN, Bulk-Only Mass Storage Reset), answered on a thread of
// their own while the transport works the endpoints.
#pragma once
#include <atomic>
#include <string>
#include <thread>

class FunctionFs {
public:
    FunctionFs() = default;
    ~FunctionFs();
    FunctionFs(const FunctionFs&) = delete;
    FunctionFs& operator=(const FunctionFs&) = delete;

    // `mount`: where the function's FunctionFS instance is mounted. Empty when ready, else why not.
    std::string Open(const std::string& mount);

    int in() const { return m_in; }
    int out() const { return m_out; }
    static constexpr int MAX_PACKET = 512;  // high speed bulk

    // Counts the class resets the host has asked for; the transport compares.
    unsigned resets() const { return m_resets.load(); }
    bool enabled() const { return m_enabled.load(); }

    void HaltIn();   // stalls the bulk-in endpoint (the host clears it)
    void HaltOut();  // stalls the bulk-out endpoint

private:
    void Events();
    void Setup(const unsigned char* request);

    int m_ep0 = -1, m_in = -1, m_out = -1;
    std::atomic<unsigned> m_resets{0};
    std::atomic<bool> m_enabled{false};
    std::atomic<bool> m_stop{false};
    std::thread m_events;
};
