/*
 * Routes a module's disk calls either to a StorageModel or on to the function that would have
 * answered without it. Attach puts the static On... functions into the module's import table; they
 * find the live object through g_active and use its model under its lock. For calls on a handle,
 * OnHandle makes the choice by asking the model whether it owns the handle; OnCreateFile and
 * OnGetFileAttributes decide by path instead. Calls that are not the storage's leave through Next,
 * which prefers a function kept in g_next over the one kernel32 exports. The public methods take
 * the same lock, so a test can inspect the model while hooked calls run.
 */
#include "virtual_storage.h"

#include <atomic>

#include "framework/lock.h"
#include "import_patch.h"

namespace {

// Looks the export up in kernel32 itself, not in an import table, so the result does not lead back
// into a hook placed by Attach.
template <typename Fn> Fn Kernel32(const char* name)
{
    return reinterpret_cast<Fn>(GetProcAddress(GetModuleHandleA("kernel32.dll"), name));
}

using CreateFileFn = HANDLE(WINAPI*)(LPCSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
using DeviceIoControlFn = BOOL(WINAPI*)(HANDLE, DWORD, LPVOID, DWORD, LPVOID, DWORD, LPDWORD, LPOVERLAPPED);
using ReadFileFn = BOOL(WINAPI*)(HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED);
using WriteFileFn = BOOL(WINAPI*)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);
using SetFilePointerExFn = BOOL(WINAPI*)(HANDLE, LARGE_INTEGER, PLARGE_INTEGER, DWORD);
using HandleFn = BOOL(WINAPI*)(HANDLE);
using GetLogicalDrivesFn = DWORD(WINAPI*)();
using GetFileAttributesFn = DWORD(WINAPI*)(LPCSTR);

// Lets a hook set the error and return FALSE in one expression, as OnHandle does.
BOOL Failed(DWORD error)
{
    SetLastError(error);
    return FALSE;
}

// The functions patched, in the order of Attach's table.
enum Hooked { CREATE_FILE, DEVICE_IO_CONTROL, READ_FILE, WRITE_FILE, SET_FILE_POINTER_EX, FLUSH_FILE_BUFFERS,
              // The values index kHookedNames, g_next and Attach's replacements. A new function
              // needs its entry at the same place in each list, before HOOKED_COUNT.
              CLOSE_HANDLE, GET_LOGICAL_DRIVES, GET_FILE_ATTRIBUTES, HOOKED_COUNT };
// Each name serves twice: it picks the import to patch and finds the real function when g_next has
// nothing.
const char* const kHookedNames[HOOKED_COUNT] = {"CreateFileA", "DeviceIoControl", "ReadFile", "WriteFile",
                                                "SetFilePointerEx", "FlushFileBuffers", "CloseHandle",
                                                "GetLogicalDrives", "GetFileAttributesA"};

// Where a call that is not the storage's goes: the function an entry held before, when
// another stand-in had patched it (the virtual Tolva device patches the tool's own
// imports too), else the real one.
std::atomic<void*> g_next[HOOKED_COUNT];

// An empty slot means that Attach found nothing but the real function or its own hook there.
template <typename Fn> Fn Next(Hooked which)
{
    void* next = g_next[which].load();
    return next ? reinterpret_cast<Fn>(next) : Kernel32<Fn>(kHookedNames[which]);
}

}  // namespace

class VirtualStorage::Impl {
public:
    // The hooks are static because an import table holds plain function addresses with no object;
    // each one reaches its object through g_active.
    static HANDLE WINAPI OnCreateFile(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa,
                                      DWORD disposition, DWORD flags, HANDLE templateFile);
    static BOOL WINAPI OnDeviceIoControl(HANDLE h, DWORD code, LPVOID in, DWORD inLength, LPVOID out,
                                         DWORD outLength, LPDWORD returned, LPOVERLAPPED overlapped);
    static BOOL WINAPI OnReadFile(HANDLE h, LPVOID buffer, DWORD bytes, LPDWORD done, LPOVERLAPPED overlapped);
    static BOOL WINAPI OnWriteFile(HANDLE h, LPCVOID buffer, DWORD bytes, LPDWORD done, LPOVERLAPPED overlapped);
    static BOOL WINAPI OnSetFilePointerEx(HANDLE h, LARGE_INTEGER distance, PLARGE_INTEGER position, DWORD method);
    static BOOL WINAPI OnFlushFileBuffers(HANDLE h);
    static BOOL WINAPI OnCloseHandle(HANDLE h);
    static DWORD WINAPI OnGetLogicalDrives();
    static DWORD WINAPI OnGetFileAttributes(LPCSTR path);

    // Guards the model and the list of patches; mutable so that the const readers can take it too.
    mutable CCriticalSection lock;
    StorageModel model;
    // The patches stay here as long as the modules are attached; the destructor drops them.
    std::vector<std::unique_ptr<ImportPatch>> patches;
};

namespace {

std::atomic<VirtualStorage::Impl*> g_active{nullptr};

// A call on one of the storage's handles runs `answer` under the lock; any other handle
// goes to the real function.
template <typename Answer, typename Real> BOOL OnHandle(HANDLE h, Answer answer, Real real)
{
    // The guard ends with this block, so the real function runs without the lock and a slow call
    // on a foreign handle does not hold up the others.
    if (VirtualStorage::Impl* self = g_active.load()) {
        CLock guard(self->lock);
        if (self->model.Owns(h)) {
            DWORD error = 0;
            return answer(self->model, &error) ? TRUE : Failed(error);
        }
    }
    return real();
}

}  // namespace

HANDLE WINAPI VirtualStorage::Impl::OnCreateFile(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa,
                                                 DWORD disposition, DWORD flags, HANDLE templateFile)
{
    if (Impl* self = g_active.load()) {
        CLock guard(self->lock);
        bool ours = false;
        DWORD error = 0;
        // Every path is offered to the model first. Share mode, disposition and flags play no part
        // for its own devices.
        HANDLE h = self->model.Open(path, access, &ours, &error);
        if (ours) {
            if (!h)
                SetLastError(error);
            // The model reports failure with null, but CreateFileA callers test for
            // INVALID_HANDLE_VALUE. A drive number unknown to the model ends here with
            // ERROR_FILE_NOT_FOUND and does not reach the real drive.
            return h ? h : INVALID_HANDLE_VALUE;
        }
    }
    return Next<CreateFileFn>(CREATE_FILE)(path, access, share, sa, disposition, flags, templateFile);
}

BOOL WINAPI VirtualStorage::Impl::OnDeviceIoControl(HANDLE h, DWORD code, LPVOID in, DWORD inLength, LPVOID out,
                                                    DWORD outLength, LPDWORD returned, LPOVERLAPPED overlapped)
{
    DWORD ignored = 0;
    // The model writes its count without a null check, so it needs a place even when the caller
    // gave none. The real function still gets the caller's own pointer.
    DWORD* count = returned ? returned : &ignored;
    return OnHandle(
        h, [&](StorageModel& m, DWORD* error) { return m.Control(h, code, in, inLength, out, outLength, count, error); },
        [&] {
            return Next<DeviceIoControlFn>(DEVICE_IO_CONTROL)(h, code, in, inLength, out, outLength, returned,
                                                                  overlapped);
        });
}

BOOL WINAPI VirtualStorage::Impl::OnReadFile(HANDLE h, LPVOID buffer, DWORD bytes, LPDWORD done, LPOVERLAPPED overlapped)
{
    DWORD ignored = 0;
    DWORD* count = done ? done : &ignored;
    return OnHandle(
        h, [&](StorageModel& m, DWORD* error) { return m.Read(h, buffer, bytes, count, error); },
        [&] { return Next<ReadFileFn>(READ_FILE)(h, buffer, bytes, done, overlapped); });
}

BOOL WINAPI VirtualStorage::Impl::OnWriteFile(HANDLE h, LPCVOID buffer, DWORD bytes, LPDWORD done,
                                              LPOVERLAPPED overlapped)
{
    DWORD ignored = 0;
    DWORD* count = done ? done : &ignored;
    return OnHandle(
        h, [&](StorageModel& m, DWORD* error) { return m.Write(h, buffer, bytes, count, error); },
        [&] { return Next<WriteFileFn>(WRITE_FILE)(h, buffer, bytes, done, overlapped); });
}

BOOL WINAPI VirtualStorage::Impl::OnSetFilePointerEx(HANDLE h, LARGE_INTEGER distance, PLARGE_INTEGER position,
                                                     DWORD method)
{
    return OnHandle(
        h,
        [&](StorageModel& m, DWORD* error) {
            // The caller's variable is written only after a successful seek; a failed one leaves
            // it alone.
            LONGLONG at = 0;
            const bool ok = m.Seek(h, distance.QuadPart, method, &at, error);
            if (ok && position)
                position->QuadPart = at;
            return ok;
        },
        [&] { return Next<SetFilePointerExFn>(SET_FILE_POINTER_EX)(h, distance, position, method); });
}

BOOL WINAPI VirtualStorage::Impl::OnFlushFileBuffers(HANDLE h)
{
    return OnHandle(
        h, [&](StorageModel& m, DWORD* error) { return m.Flush(h, error); },
        [&] { return Next<HandleFn>(FLUSH_FILE_BUFFERS)(h); });
}

BOOL WINAPI VirtualStorage::Impl::OnCloseHandle(HANDLE h)
{
    // The error is not needed: OnHandle has just seen under the same lock that the handle is
    // owned, so Close finds it.
    return OnHandle(
        h, [&](StorageModel& m, DWORD*) { return m.Close(h); }, [&] { return Next<HandleFn>(CLOSE_HANDLE)(h); });
}

DWORD WINAPI VirtualStorage::Impl::OnGetLogicalDrives()
{
    // The real letters are asked for first and the storage's added to them, so the program sees
    // both. If C: and D: give 12 and the storage has F:, the result is 12 + 32 = 44.
    DWORD mask = Next<GetLogicalDrivesFn>(GET_LOGICAL_DRIVES)();
    if (Impl* self = g_active.load()) {
        CLock guard(self->lock);
        mask |= self->model.LetterMask();
    }
    return mask;
}

DWORD WINAPI VirtualStorage::Impl::OnGetFileAttributes(LPCSTR path)
{
    if (Impl* self = g_active.load()) {
        CLock guard(self->lock);
        // Three outcomes: 1 gives the attributes of a present page file, 0 reports the file
        // missing, and -1 goes on to the next function because the letter is not the storage's.
        const int pageFile = self->model.PageFile(path);
        if (pageFile == 1)
            return FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
        if (pageFile == 0) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return INVALID_FILE_ATTRIBUTES;
        }
    }
    return Next<GetFileAttributesFn>(GET_FILE_ATTRIBUTES)(path);
}

// The object becomes the active one as soon as it exists, before any module is attached, so a hook
// finds a model from its first call.
VirtualStorage::VirtualStorage() : m_impl(std::make_unique<Impl>()) { g_active.store(m_impl.get()); }

VirtualStorage::~VirtualStorage()
{
    // The patches go first, while g_active and g_next still serve calls that come in through them.
    m_impl->patches.clear();
    for (auto& next : g_next)
        next.store(nullptr);
    Impl* self = m_impl.get();
    // Clears g_active only if it still points at this object; when a newer storage has taken over,
    // its pointer stays.
    g_active.compare_exchange_strong(self, nullptr);
}

bool VirtualStorage::Attach(HMODULE module)
{
    // Must follow the order of Hooked, since entry i is installed under kHookedNames[i]; two
    // swapped entries would send calls to a function with another signature.
    const void* replacements[HOOKED_COUNT] = {
        reinterpret_cast<const void*>(&Impl::OnCreateFile),
        reinterpret_cast<const void*>(&Impl::OnDeviceIoControl),
        reinterpret_cast<const void*>(&Impl::OnReadFile),
        reinterpret_cast<const void*>(&Impl::OnWriteFile),
        reinterpret_cast<const void*>(&Impl::OnSetFilePointerEx),
        reinterpret_cast<const void*>(&Impl::OnFlushFileBuffers),
        reinterpret_cast<const void*>(&Impl::OnCloseHandle),
        reinterpret_cast<const void*>(&Impl::OnGetLogicalDrives),
        reinterpret_cast<const void*>(&Impl::OnGetFileAttributes),
    };
    bool any = false;
    for (int i = 0; i < HOOKED_COUNT; ++i) {
        auto patch = std::make_unique<ImportPatch>(module, "KERNEL32.dll", kHookedNames[i], replacements[i]);
        // One patched import is enough for success; a module need not import all of the functions.
        any = any || patch->active();
        void* before = patch->original();
        // Keeps only a foreign function. When a module is attached twice, the entry already holds
        // this hook, and storing it would make Next call the hook again without end. The real
        // function needs no slot, as Next finds it by name.
        if (patch->active() && before != replacements[i] &&
            before != reinterpret_cast<void*>(Kernel32<FARPROC>(kHookedNames[i])))
            g_next[i].store(before);
        CLock guard(m_impl->lock);
        // Inactive patches are kept as well, so the list grows by HOOKED_COUNT with each call.
        m_impl->patches.push_back(std::move(patch));
    }
    return any;
}

bool VirtualStorage::AddDisk(const VirtualDiskInfo& info, const std::string& path)
{
    // Disks can be added while modules are attached; the lock keeps a hooked call from seeing the
    // map half changed.
    CLock guard(m_impl->lock);
    return m_impl->model.AddDisk(info, path);
}

bool VirtualStorage::AddVolume(const VirtualVolumeInfo& info)
{
    CLock guard(m_impl->lock);
    return m_impl->model.AddVolume(info);
}

void VirtualStorage::SetOpenFiles(char letter, int files)
{
    CLock guard(m_impl->lock);
    m_impl->model.SetOpenFiles(letter, files);
}

std::vector<uint8_t> VirtualStorage::Bytes(DWORD disk) const
{
    CLock guard(m_impl->lock);
    return m_impl->model.Bytes(disk);
}

// Returns a copy made under the lock. A reference to the model's list could change under the
// caller when a hooked call adds an event.
std::vector<std::string> VirtualStorage::events() const
{
    CLock guard(m_impl->lock);
    return m_impl->model.events();
}

void VirtualStorage::ClearEvents()
{
    CLock guard(m_impl->lock);
    m_impl->model.ClearEvents();
}

int VirtualStorage::openHandles() const
{
    // Counts the handles the program has opened here and not yet closed, so 0 at the end of a test
    // means none was left open.
    CLock guard(m_impl->lock);
    return m_impl->model.openHandles();
}
