// --all: the plan on every device present, at once, one worker process per device (this
// program again, with --worker --drive DEVICE), at most --jobs N of them at a time. Each
// worker drives its device alone through its own copy of the writer and prints its
// events for this parent (worker_protocol.h); the parent draws one live line per device,
// stops every worker on Ctrl+C (by closing its input), and ends with a summary per device
// and the run's total throughput. The platform side finds the devices, passes over the
// ones another run drives or that do not answer the probe, and hands the rest here.
#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "live_lines.h"
#include "progress_view.h"
#include "stopwatch.h"

struct FleetSetup {
    const std::vector<std::string>& args;  // the tool's own arguments
    std::string runId;
    ProgressForm form;  // Lines or InPlace
    // Appends the record of a device whose worker could not start; false when the
    // record is missing.
    std::function<bool(const std::string& device, const std::string& outcome, const std::string& reason)> record;
    // Whether a record of the run is missing already: the run cannot pass.
    std::function<bool()> recordFailed;
};

class Fleet {
public:
    explicit Fleet(FleetSetup setup);
    ~Fleet();
    Fleet(const Fleet&) = delete;
    Fleet& operator=(const Fleet&) = delete;

    // A device by the name the user reads ("E:", "1-1"), the --drive value of its worker,
    // and the tag its uploads' names get ("E", "1-1").
    void Add(const std::string& name, const std::string& drive, const std::string& tag);
    // Runs every worker, at most `cap` at once (0: no cap), until all have ended.
    void Run(unsigned cap);
    // Safe from any thread: no worker starts any more, and the running ones are stopped.
    void CancelAll();
    // Prints the summary; gives the run's exit code.
    int Summary();

private:
    struct Worker;

    bool cancelled();
    void Start(Worker& w);
    void OnLine(Worker& w, const std::string& line);
    void PrintPiped(Worker& w);
    void Draw();
    std::string LiveLine(const Worker& w) const;
    std::string Why(const Worker& w) const;
    void Ended(Worker& w);

    FleetSetup m_setup;
    std::vector<std::unique_ptr<Worker>> m_workers;
    std::mutex m_lock;
    bool m_cancelled = false;
    Stopwatch m_clock;
    LiveLines m_lines;  // in-place output only
};

// "1 device", "2 devices".
std::string Plural(size_t n, const char* word);
