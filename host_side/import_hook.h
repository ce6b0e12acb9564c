// An import entry of a module pointed at a replacement for as long as the hook lives, on
// behalf of one object, its owner. The replacement is a plain function: it reaches the
// owner through a Use, which keeps the hook from being removed while it lives. A call
// that arrives while the hook is being removed, or after (a thread may have read the
// entry just before it was restored), finds no owner: the replacement then passes the
// call on to the function the entry held before. One hook of a kind (Owner, Fn) at a time:
// one made while another stands takes its place, and the removal of either ends both.
#pragma once
#include <windows.h>

#include <atomic>
#include <mutex>
#include <shared_mutex>

#include "import_patch.h"

template <typename Owner, typename Fn> class ImportHook {
public:
    // Points `module`'s import of `functionName` from `dllName` at `replacement`, for `owner`.
    ImportHook(Owner* owner, HMODULE module, const char* dllName, const char* functionName, Fn replacement)
        : m_module(module), m_slot(FindImportSlot(module, dllName, functionName))
    {
        if (!m_slot)
            return;
        // Owner and original first: the replacement may be called the moment the entry changes.
        {
            std::unique_lock<std::shared_mutex> hold(s_lock);
            s_owner = owner;
        }
        // Made over a hook of its kind that still stands, it keeps the function below both.
        if (*m_slot != reinterpret_cast<void*>(replacement))
            s_original = reinterpret_cast<Fn>(*m_slot);
        WriteImportSlot(m_slot, reinterpret_cast<void*>(replacement));
    }

    // Restores the entry, then waits for the uses in progress; later uses find no owner.
    ~ImportHook()
    {
        if (!m_slot)
            return;
        RestoreImportSlot(m_module, m_slot, reinterpret_cast<void*>(s_original.load()));
        std::unique_lock<std::shared_mutex> hold(s_lock);
        s_owner = nullptr;
    }

    ImportHook(const ImportHook&) = delete;
    ImportHook& operator=(const ImportHook&) = delete;

    // Whether the module imports the function, so that the entry was replaced.
    bool active() const { return m_slot != nullptr; }

    // The function the entry held before: the one to pass calls on to. It stays valid
    // after the hook is removed.
    static Fn Original() { return s_original.load(); }

    // A replacement's hold on the owner, for the moments it touches the owner's state:
    // keep it short, and never across a call that waits for the thread removing the hook.
    class Use {
    public:
        Use() : m_hold(s_lock) {}
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

        // The owner, or null once the hook is removed.
        Owner* owner() const { return s_owner; }

    private:
        std::shared_lock<std::shared_mutex> m_hold;
    };

private:
    HMODULE m_module;         // not owned
    void** m_slot = nullptr;  // the entry inside the module's image; not owned

    static inline std::shared_mutex s_lock;
    static inline Owner* s_owner = nullptr;       // guarded by s_lock
    static inline std::atomic<Fn> s_original{};   // the entry's value before the hook
};
