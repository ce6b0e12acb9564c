// LoadDllLibrary and GetProcedureAddress: the real failure boxes (text, caption, owner,
// style) read back under the display, the silent cases, the search of the library's own
// folder, long messages and codes without a description.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "harness/dialog_watcher.h"
#include "harness/temp_dir.h"
#include "host_window.h"
#include "framework/handle.h"
#include "import_patch.h"
#include "message_box_log.h"
#include "support/dll_loader.h"

namespace {

// Expected ending of a box text when FormatMessageA yields nothing. The line break counts, since
// box texts are compared whole.
const char NO_DESCRIPTION[] = "The system has no description of this code.\r\n";

// Asks the system for the description at run time, so the expected box texts match in whatever
// language Windows gives them. The line break that ends a system message is kept.
std::string SystemText(DWORD code)
{
    char* text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument is really the address of a pointer,
    // hence the cast. FORMAT_MESSAGE_IGNORE_INSERTS leaves markers such as %1 alone, as no
    // arguments are passed.
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
                   nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPSTR>(&text), 0,
                   nullptr);
    // The pointer stays null when the call fails, and a std::string must not be built from null.
    // LocalFree accepts null.
    std::string copy = text ? text : "";
    LocalFree(text);
    return copy;
}

std::string ModuleFile(HMODULE module)
{
    char name[MAX_PATH] = {};
    GetModuleFileNameA(module, name, MAX_PATH);
    return name;
}

// The test libraries, copied into a folder of their own that no search path names.
std::string CopyTestLibs()
{
    // The folder is joined directly to file names, so it has to end in a backslash.
    const std::string dir = NewTempDir("libs");
    for (const char* name : {"sibling.dll", "needs_sibling.dll"})
        CopyFileA((std::string(TEST_LIBS_DIR) + name).c_str(), (dir + name).c_str(), FALSE);
    return dir;
}

// The boxes that the loader linked into this program shows, as the user sees them and as
// it passed them to the system; every box is answered with OK.
struct Boxes {
    // Runs after both members are built. The answer must be set before the first box, because a
    // message box blocks its caller until it is closed.
    Boxes() { watcher.AnswerAllBoxes(IDOK); }
    MessageBoxLog log{GetModuleHandleA(nullptr)};
    DialogWatcher watcher;
};

// Checks the one box shown: what was passed to the system and what appeared on screen.
void ExpectOneBox(const Boxes& boxes, const std::string& text, const std::string& caption, HWND owner)
{
    // A failed ASSERT leaves only this helper, not the test that called it. The size checks below
    // guard the index 0 reads in the same way.
    ASSERT_TRUE(boxes.log.active());
    const auto calls = boxes.log.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text, text);
    EXPECT_EQ(calls[0].caption, caption);
    EXPECT_EQ(calls[0].type, static_cast<UINT>(MB_OK));
    EXPECT_EQ(calls[0].owner, owner);
    EXPECT_EQ(calls[0].result, IDOK);
    // The second, independent record: the log holds the arguments of the call, the watcher what
    // the window displayed.
    const auto seen = boxes.watcher.boxes();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].caption, caption);
    EXPECT_EQ(seen[0].text, text);
    EXPECT_EQ(seen[0].owner, owner);
}

}  // namespace

TEST(LoadDllLibrary, MissingLibraryBoxNamesPathCodeAndDescription)
{
    HostWindow host;
    const std::string path = NewTempDir("missing") + "USBDisk.dll";
    // A null caption is replaced by the loader's own, so the shown caption is listed apart from
    // the one passed.
    const struct {
        const char* caption;
        HWND owner;
        const char* shownCaption;
    } cases[] = {
        {"TolvaWriter", nullptr, "TolvaWriter"},
        {nullptr, nullptr, "Load Dll Library"},
        {"TolvaWriter", host.hwnd(), "TolvaWriter"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shownCaption);
        // A new pair for each row, because ExpectOneBox demands exactly one box in the whole
        // record.
        Boxes boxes;
        EXPECT_EQ(LoadDllLibrary(path.c_str(), c.caption, c.owner, TRUE), nullptr);
        ExpectOneBox(boxes, "Load '" + path + "' failed !\r\nError Code 126: " + SystemText(126), c.shownCaption,
                     c.owner);
    }
}

TEST(GetProcedureAddress, MissingEntryBoxNamesEntryModuleCodeAndDescription)
{
    HostWindow host;
    HMODULE lib = LoadLibraryA((CopyTestLibs() + "sibling.dll").c_str());
    ASSERT_NE(lib, nullptr);
    CModule owned(lib);
    const struct {
        const char* caption;
        HWND owner;
        const char* shownCaption;
    } cases[] = {
        {"File Attributes", nullptr, "File Attributes"},
        {nullptr, nullptr, "Get Procedure Address"},
        {nullptr, host.hwnd(), "Get Procedure Address"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shownCaption);
        Boxes boxes;
        EXPECT_EQ(GetProcedureAddress(lib, "GetFileLen", c.caption, c.owner, TRUE), nullptr);
        ExpectOneBox(boxes,
                     "Get 'GetFileLen()' address from '" + ModuleFile(lib) + "' failed !\r\nError Code 127: " +
                         SystemText(127),
                     c.shownCaption, c.owner);
    }
}

TEST(LibraryLoading, SilentCases)
{
    HostWindow host;
    const std::string dir = CopyTestLibs();
    HMODULE lib = LoadLibraryA((dir + "sibling.dll").c_str());
    ASSERT_NE(lib, nullptr);
    CModule owned(lib);
    Boxes boxes;
    EXPECT_EQ(LoadDllLibrary((dir + "absent.dll").c_str(), "TolvaWriter", host.hwnd(), FALSE), nullptr);
    EXPECT_EQ(GetProcedureAddress(lib, "Absent", "File Attributes", host.hwnd(), FALSE), nullptr);
    for (BOOL report : {TRUE, FALSE}) {
        EXPECT_EQ(GetProcedureAddress(nullptr, "GetFileLen", "File Attributes", host.hwnd(), report), nullptr);
        EXPECT_EQ(GetProcedureAddress(nullptr, "GetFileLen", nullptr, nullptr, report), nullptr);
    }
    EXPECT_EQ(GetProcedureAddress(lib, "SiblingValue", nullptr, nullptr, TRUE), GetProcAddress(lib, "SiblingValue"));
    EXPECT_NE(GetProcedureAddress(lib, "SiblingValue", nullptr, nullptr, TRUE), nullptr);
    EXPECT_TRUE(boxes.log.calls().empty());
    EXPECT_TRUE(boxes.watcher.boxes().empty());
}

TEST(LoadDllLibrary, FindsWhatTheLibraryNeedsInItsOwnFolder)
{
    const std::string path = CopyTestLibs() + "needs_sibling.dll";
    // The ordinary search does not look in that folder: the library cannot load.
    HMODULE plain = LoadLibraryExA(path.c_str(), nullptr, 0);
    ASSERT_EQ(plain, nullptr) << "the test libraries' folder is on the ordinary search path";
    Boxes boxes;
    HMODULE lib = LoadDllLibrary(path.c_str(), "TolvaWriter", nullptr, TRUE);
    ASSERT_NE(lib, nullptr);
    CModule owned(lib);
    using ValueFn = int (*)();
    auto value = reinterpret_cast<ValueFn>(GetProcAddress(lib, "NeedsSiblingValue"));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value(), 43);
    EXPECT_TRUE(boxes.log.calls().empty());
}

TEST(LibraryLoading, LongMessagesAreCutToTheBuffer)
{
    HMODULE lib = LoadLibraryA((CopyTestLibs() + "sibling.dll").c_str());
    ASSERT_NE(lib, nullptr);
    CModule owned(lib);
    const std::string tail = "' address from '" + ModuleFile(lib) + "' failed !\r\nError Code 127: " + SystemText(127);
    const size_t fitting = 511 - (5 + 2 + tail.size());  // "Get '" + name + "()" + tail
    for (size_t extra : {0u, 1u, 300u}) {
        SCOPED_TRACE(extra);
        const std::string name(fitting + extra, 'E');
        const std::string full = "Get '" + name + "()" + tail;
        Boxes boxes;
        EXPECT_EQ(GetProcedureAddress(lib, name.c_str(), "Cut", nullptr, TRUE), nullptr);
        const auto calls = boxes.log.calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].text, full.substr(0, 511));
    }
    owned.Reset();

    const std::string longPath = NewTempDir("long") + std::string(600, 'p') + ".dll";
    Boxes boxes;
    EXPECT_EQ(LoadDllLibrary(longPath.c_str(), "Cut", nullptr, TRUE), nullptr);
    const auto calls = boxes.log.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text, ("Load '" + longPath).substr(0, 511));
}

namespace {

// Watches the loader's use of the system's descriptions: FormatMessageA passes through
// (or fails, when told) and every LocalFree is recorded with the number of boxes that
// had been closed by then.
struct DescriptionWatch {
    using FormatFn = DWORD(WINAPI*)(DWORD, LPCVOID, DWORD, DWORD, LPSTR, DWORD, va_list*);
    using FreeFn = HLOCAL(WINAPI*)(HLOCAL);
    // Pairs a freed block with the number of logged boxes at that moment, which is how the order
    // of box and release can be checked afterwards.
    struct Release {
        HLOCAL memory;
        size_t boxesClosed;
    };

    // The patches are member initialisers, so both hooks are in place before this body runs. The
    // originals must be stored here before the loader is called, since the hooks forward through
    // these static pointers. SystemText uses the same two functions, so don't call it while a
    // watch is alive: it would disturb the records.
    explicit DescriptionWatch(bool fail)
    {
        s_active = this;
        m_fail = fail;
        s_realFormat = m_format.original_as<FormatFn>();
        s_realFree = m_free.original_as<FreeFn>();
    }
    // Runs before the members are destroyed, so a hook called during their destruction only
    // forwards and touches no dying vector.
    ~DescriptionWatch() { s_active = nullptr; }

    // A hook has to be a plain function without an object, so it finds its watch through s_active.
    // This allows one watch at a time.
    static DWORD WINAPI Format(DWORD flags, LPCVOID source, DWORD code, DWORD language, LPSTR buffer, DWORD size,
                               va_list* args)
    {
        DescriptionWatch* watch = s_active;
        // Zero is how FormatMessageA reports failure. The caller's buffer pointer is left
        // untouched.
        if (watch && watch->m_fail)
            return 0;
        const DWORD length = s_realFormat(flags, source, code, language, buffer, size, args);
        // Read after the real call, which has by then stored the block's address where the
        // argument points. This relies on the caller passing FORMAT_MESSAGE_ALLOCATE_BUFFER.
        if (watch)
            watch->allocated.push_back(*reinterpret_cast<HLOCAL*>(buffer));
        return length;
    }
    static HLOCAL WINAPI Free(HLOCAL memory)
    {
        // Recorded before the real release. A null argument is recorded too.
        if (DescriptionWatch* watch = s_active)
            watch->released.push_back({memory, watch->boxes.log.calls().size()});
        return s_realFree(memory);
    }

    // Declared before the patches and so destroyed after them: the Free hook reads this log for as
    // long as it can be called.
    Boxes boxes;
    ImportPatch m_format{GetModuleHandleA(nullptr), "KERNEL32.dll", "FormatMessageA",
                         reinterpret_cast<const void*>(&Format)};
    ImportPatch m_free{GetModuleHandleA(nullptr), "KERNEL32.dll", "LocalFree", reinterpret_cast<const void*>(&Free)};
    bool m_fail = false;
    std::vector<HLOCAL> allocated;
    std::vector<Release> released;

    static inline DescriptionWatch* s_active = nullptr;
    static inline FormatFn s_realFormat = nullptr;
    static inline FreeFn s_realFree = nullptr;
};

}  // namespace

TEST(LibraryLoading, DescriptionIsReleasedOnceAfterTheBox)
{
    const std::string path = NewTempDir("missing") + "absent.dll";
    DescriptionWatch watch(false);
    ASSERT_TRUE(watch.m_format.active() && watch.m_free.active());
    EXPECT_EQ(LoadDllLibrary(path.c_str(), nullptr, nullptr, TRUE), nullptr);
    ASSERT_EQ(watch.allocated.size(), 1u);
    ASSERT_EQ(watch.released.size(), 1u);
    // The block freed is the very one that FormatMessageA allocated.
    EXPECT_EQ(watch.released[0].memory, watch.allocated[0]);
    // A release before the box would have recorded 0 here.
    EXPECT_EQ(watch.released[0].boxesClosed, 1u);
}

TEST(LibraryLoading, CodeWithoutDescriptionStillReads)
{
    HMODULE lib = LoadLibraryA((CopyTestLibs() + "sibling.dll").c_str());
    ASSERT_NE(lib, nullptr);
    CModule owned(lib);
    const std::string path = NewTempDir("missing") + "absent.dll";
    {
        DescriptionWatch watch(true);
        ASSERT_TRUE(watch.m_format.active() && watch.m_free.active());
        EXPECT_EQ(LoadDllLibrary(path.c_str(), nullptr, nullptr, TRUE), nullptr);
        EXPECT_EQ(GetProcedureAddress(lib, "Absent", nullptr, nullptr, TRUE), nullptr);
        const auto calls = watch.boxes.log.calls();
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0].text, "Load '" + path + "' failed !\r\nError Code 126: " + NO_DESCRIPTION);
        EXPECT_EQ(calls[1].text, "Get 'Absent()' address from '" + ModuleFile(lib) +
                                     "' failed !\r\nError Code 127: " + NO_DESCRIPTION);
        EXPECT_TRUE(watch.released.empty());
    }
}
