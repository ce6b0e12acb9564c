// What one call stores: the mode word, the refusals at the export, the boot loader names.
#include <gtest/gtest.h>

#include "device_job_env.h"
#include "harness/temp_dir.h"

namespace {

// Where the first system image goes (mode 1) or comes from (mode 18) by mode word.
TEST(DeviceJobSetup, ModeWordSelectsOperationAndStartSector)
{
    // With bit 7 set, the operation is the low five bits of the mode word, and Write starts at
    // sysDiskBase. So 0x92 is operation 18 from sector 100, and 0xA1 loses 0x20 and runs as 1 from
    // sector 100. A plain 18 starts at sector 0 although the base is passed here too.
    const struct {
        const char* name;
        bool sysDiskOnly;
        int mode;
        const char* success;
        uint32_t firstSector;
    } cases[] = {
        {"0x92 is load-and-upload from the base", false, 0x92, "Upload success.", 100},
        {"18 without bit 7 starts at sector 0", false, 18, "Upload success.", 0},
        {"0x81 through WriteSysDiskOnly starts at 0", true, 0x81, "Write success.", 0},
        {"0x81 through Write takes the base", false, 0x81, "Write success.", 100},
        {"0xA1 drops bits 5 and 6", false, 0xA1, "Write success.", 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceJobEnv env;
        // An upload ends in a success box that waits for a click, so the answer is arranged before
        // the job starts.
        env.watcher.AnswerAllBoxes(IDOK);
        std::vector<uint8_t> image = PatternBytes(4096, 7);
        JobArgs args;
        args.flags = 2;  // storage type 2: no partition table moves anything
        args.mode = c.mode;
        args.sysDiskBase = 100;
        args.sectors1 = 8;
        bool upload = c.mode == 0x92 || c.mode == 18;
        // An upload creates the file that image1 names, so the area is filled first and the path
        // is only a target. A write needs a real input file instead. Sector 100 is byte 51200 of
        // area 1.
        if (upload) {
            env.device.WriteArea(1, uint64_t{c.firstSector} * SECTOR, image);
            args.image1 = env.Path("readback.bin");
        } else {
            args.image1 = env.File("image.bin", image);
        }
        size_t before = env.posts.statuses().size();
        if (c.sysDiskOnly) {
            // For a modeless call, 1 means that the job has started, so its last message has to be
            // awaited before the statuses are read.
            EXPECT_EQ(env.WriteSysDiskOnly(args, 0), 1);
            EXPECT_TRUE(env.host.WaitForFinal(30000));
        } else {
            env.RunModeless(args);
        }
        auto statuses = env.posts.statuses();
        EXPECT_EQ(Finals({statuses.begin() + static_cast<std::ptrdiff_t>(before), statuses.end()}),
                  std::vector<std::string>{std::string(c.success) + "|-2"});
        if (upload)
            EXPECT_EQ(ReadFileBytes(*args.image1), image);
        else
            EXPECT_EQ(env.device.Area(1, uint64_t{c.firstSector} * SECTOR, 4096), image);
    }
}

// Calls the device job cannot run are refused before any worker starts or any volume
// is opened: a box owned by the host (modal) or one STATUS_FAILED (modeless), result 1.
TEST(DeviceJobSetup, UnrunnableCallsAreRefusedAtTheExport)
{
    const char* const badMode = "The job mode is not supported.";
    const char* const noName = "The boot loader or writer file name is missing.";
    // 0x21 stays 33 because no bits are dropped without bit 7, whereas 0x9F is reduced to 31. The
    // last two rows use supported modes, so the missing name alone causes the refusal.
    const struct {
        const char* name;
        int mode;
        bool nullUbp;
        bool nullWriter;
        const char* text;
    } cases[] = {
        {"0x21 without bit 7 is 33", 0x21, false, false, badMode},
        {"0 names no operation", 0, false, false, badMode},
        {"4 names no operation", 4, false, false, badMode},
        {"0x9F keeps 31", 0x9F, false, false, badMode},
        {"write without a boot loader name", 1, true, false, noName},
        {"load-and-upload without a writer name", 0x92, false, true, noName},
    };
    for (const auto& c : cases) {
        for (int modal : {0, 1}) {
            SCOPED_TRACE(std::string(c.name) + (modal ? ", modal" : ", modeless"));
            DeviceJobEnv env;
            // The modal refusal box blocks Write until it is answered, so the click must be
            // arranged before the call.
            env.watcher.PressOn("Warnning", IDOK);
            JobArgs args;
            args.mode = c.mode;
            if (c.nullUbp)
                args.ubp.reset();
            if (c.nullWriter)
                args.writer.reset();
            args.image1 = env.File("image.bin", PatternBytes(100, 1));
            args.sectors1 = 1;
            // A modeless job that starts also returns 1, so this result alone does not prove a
            // refusal. The texts, the dialogs seen and the volume opens checked below do.
            EXPECT_EQ(env.Write(args, modal), 1);
            // Pumping for a while gives a surplus message or a late dialog the time to appear
            // before the checks count them.
            env.host.Pump(modal ? 100 : 300);
            if (modal) {
                auto calls = env.boxes.calls();
                ASSERT_EQ(calls.size(), 1u);
                EXPECT_EQ(calls[0].text, c.text);
                EXPECT_EQ(calls[0].caption, "Warnning");
                EXPECT_EQ(calls[0].type, static_cast<UINT>(MB_ICONERROR));
                EXPECT_EQ(calls[0].owner, env.host.hwnd());
                EXPECT_TRUE(env.posts.statuses().empty());
            } else {
                EXPECT_EQ(Lines(env.posts.statuses()), std::vector<std::string>{std::string(c.text) + "|-1"});
                EXPECT_TRUE(env.boxes.calls().empty());
            }
            for (const SeenDialog& d : env.watcher.seen())
                EXPECT_FALSE(d.isJobDialog);
            EXPECT_TRUE(env.device.openCalls().empty());
        }
    }
}

// A plain name lives in UsbUbp\ beside the library; a name with a separator is a path.
TEST(DeviceJobSetup, BootLoaderNameResolution)
{
    DeviceJobEnv env;
    // The two files differ in their seeds, so the bytes found in device memory tell which file was
    // loaded, even where two rows show the same name boot.bin.
    std::vector<uint8_t> relative = PatternBytes(3000, 11);
    std::vector<uint8_t> absolute = PatternBytes(3000, 12);
    CreateDirectoryA(env.Path("sub").c_str(), nullptr);
    env.File("sub\\boot.bin", relative);
    std::string absolutePath = env.File("abs.bin", absolute);
    char oldDir[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, oldDir);
    // The relative row is resolved against the current directory, which is shared by the whole
    // process, so the old one is kept for the end of the test.
    SetCurrentDirectoryA(env.dir().c_str());

    const struct {
        const char* name;
        std::string ubp;
        const std::vector<uint8_t>* expected;  // null: the job cannot load it
        const char* waiting;
    } cases[] = {
        {"plain name", "boot.bin", &env.boot, "Wait USB device to download boot.bin ..."},
        {"relative with a slash", "sub/boot.bin", &relative, "Wait USB device to download boot.bin ..."},
        {"absolute with backslashes", absolutePath, &absolute, "Wait USB device to download abs.bin ..."},
        {"empty: the UsbUbp folder itself", "", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        env.device.SetState(DeviceState::Loader);  // as after a power cycle
        // The rows share one environment. Without this, commands from the earlier rows would still
        // be listed when the empty name expects none.
        env.device.ClearRecords();
        JobArgs args;
        args.ubp = c.ubp;
        args.image1 = env.File("image.bin", PatternBytes(1000, 3));
        args.sectors1 = 2;
        auto statuses = env.RunModeless(args);
        if (c.expected) {
            ASSERT_FALSE(statuses.empty());
            // The text carries the last part of the path alone, with a slash as well as with
            // backslashes before it.
            EXPECT_EQ(statuses[0].text, c.waiting);
            EXPECT_EQ(Finals(statuses), std::vector<std::string>{"Write success.|-2"});
            EXPECT_EQ(env.device.Memory(DEFAULT_UBP_ADDRESS, static_cast<uint32_t>(c.expected->size())),
                      *c.expected);
        } else {
            // Nothing to load: no device command, and the host still hears the end.
            EXPECT_EQ(Lines(statuses), std::vector<std::string>{"Write fail.|-1"});
            EXPECT_TRUE(env.device.commands().empty()) << Join(Trace(env.device.commands()));
        }
    }
    // Later tests resolve relative names against this directory again, and Windows does not remove
    // a folder while it is a process's current directory.
    SetCurrentDirectoryA(oldDir);
}

}  // namespace
