// Boot loader and writer names under a double-byte code page (this program's locale
// gives it 932): a trail byte 0x5C is part of its character, no folder separator, so a
// plain name is still looked for beside the library, not in the host's current folder.
#include <algorithm>
#include <map>

#include "device_host.h"
#include "framework/lock.h"
#include "import_patch.h"

namespace {

// A double-byte character with the trail byte "\" (in code pages 932 and 936 alike).
const std::string TRAIL_BACKSLASH = "\x95\x5C";

// The file system here cannot hold these names (Wine maps file names through the Unix
// locale, which this machine lacks): the DLL's CreateFileA of a mapped name opens the
// stand-in file instead, and every name it asks for is kept.
class StandIns {
public:
    explicit StandIns(HMODULE module)
        : m_patch(module, "KERNEL32.dll", "CreateFileA", reinterpret_cast<const void*>(&Replacement))
    {
        s_active = this;
    }
    ~StandIns() { s_active = nullptr; }
    StandIns(const StandIns&) = delete;
    StandIns& operator=(const StandIns&) = delete;

    bool active() const { return m_patch.active(); }
    void Map(const std::string& name, const std::string& standIn) { m_map[name] = standIn; }
    std::vector<std::string> asked() const
    {
        CLock guard(m_lock);
        return m_asked;
    }

private:
    using CreateFileAFn = HANDLE(WINAPI*)(LPCSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
    static HANDLE WINAPI Replacement(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                     DWORD disposition, DWORD flags, HANDLE model)
    {
        StandIns* self = s_active;
        std::string path = name ? name : "";
        {
            CLock guard(self->m_lock);
            self->m_asked.push_back(path);
        }
        auto it = self->m_map.find(path);
        if (it != self->m_map.end())
            path = it->second;
        return self->m_patch.original_as<CreateFileAFn>()(name ? path.c_str() : nullptr, access, share, security,
                                                          disposition, flags, model);
    }

    static inline StandIns* s_active = nullptr;
    ImportPatch m_patch;
    // Paths compare as the file system does: the library's own folder may come back in
    // other case from the module name.
    struct CaseBlind {
        bool operator()(const std::string& a, const std::string& b) const
        {
            return lstrcmpiA(a.c_str(), b.c_str()) < 0;
        }
    };
    std::map<std::string, std::string, CaseBlind> m_map;  // filled before the job runs
    mutable CCriticalSection m_lock;
    std::vector<std::string> m_asked;
};

class DoubleByteNamesTest : public DeviceHostTest {
protected:
    void SetUp() override
    {
        const UINT acp = GetACP();
        ASSERT_TRUE(acp == 932 || acp == 936) << "GetACP() is " << acp << ": this program needs a double-byte "
                                                 "code page from its locale (LC_ALL=ja_JP.UTF-8)";
        ASSERT_TRUE(IsDBCSLeadByte(0x95));
    }
};

TEST_F(DoubleByteNamesTest, TrailBackslashInAPlainNameIsNoSeparator)
{
    const std::string name = TRAIL_BACKSLASH + ".bin";
    const std::string inFolder = Path(TRAIL_BACKSLASH + "\\boot.bin");  // a real separator behind it
    StandIns standIns(dll->module());
    ASSERT_TRUE(standIns.active());
    const std::vector<uint8_t> bootBeside = MakeFile("boot-beside.bin", 5000, 21);
    const std::vector<uint8_t> writerBeside = MakeFile("writer-beside.bin", 3000, 22);
    const std::vector<uint8_t> bootInFolder = MakeFile("boot-in-folder.bin", 5000, 23);
    standIns.Map(dll->folder() + "UsbUbp\\" + name, Path("boot-beside.bin"));
    standIns.Map(dll->folder() + "ImageWriter\\" + name, Path("writer-beside.bin"));
    standIns.Map(inFolder, Path("boot-in-folder.bin"));
    // What a name taken for a path would open: a file of that name in the current folder.
    standIns.Map(name, Path("current-folder.bin"));
    MakeFile("current-folder.bin", 5000, 24);
    const std::vector<uint8_t> image = MakeFile("sys1.img", 4096, 25);

    const struct {
        const char* what;
        std::string ubp;
        const std::vector<uint8_t>& boot;
    } cases[] = {
        {"plain names", name, bootBeside},
        {"a real separator behind a trail byte", inFolder, bootInFolder},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NextLoadingJob();
        device.WriteArea(0, 0, std::vector<uint8_t>(3000, 0));
        JobArgs a;
        a.ubpFile = c.ubp;
        a.writerFile = name;
        a.sysImage1 = Path("sys1.img");
        a.sysImage1Sectors = 8;
        Write(a);
        Finish();
        EXPECT_EQ("Write success.|-2", Statuses().back()) << Join(Statuses());
        EXPECT_EQ(c.boot, device.Memory(0xFFE7A000, 5000));
        EXPECT_EQ(writerBeside, device.Area(0, 0, 3000));
        EXPECT_EQ(image, device.Area(1, 0, 4096));
    }
    const std::vector<std::string> asked = standIns.asked();
    EXPECT_EQ(asked.end(), std::find(asked.begin(), asked.end(), name)) << "the current folder is never looked in";
}

}  // namespace
