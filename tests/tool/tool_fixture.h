// What the host tool's tests share: the files of a small device job, and a run's
// outcome told in full when a check fails.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "harness/temp_dir.h"
#include "tool_process.h"

constexpr DWORD kBadArgument = 2;

// The files of a small device job: sizes that take full blocks and a short last one.
struct JobFiles {
    std::string dir = NewTempDir("tool");
    std::string boot = dir + "boot.bin";
    std::string writer = dir + "writer.bin";
    std::string image1 = dir + "system1.img";
    std::string image2 = dir + "system2.img";
    std::string out1 = dir + "up1.img";
    std::string out2 = dir + "up2.img";
    std::string device = dir + "device";
    std::vector<uint8_t> image1Bytes = PatternBytes(40 * 1024, 3);
    std::vector<uint8_t> image2Bytes = PatternBytes(10 * 1024 + 512, 4);

    JobFiles()
    {
        WriteFileBytes(boot, PatternBytes(6000, 1));
        WriteFileBytes(writer, PatternBytes(9000, 2));
        WriteFileBytes(image1, image1Bytes);
        WriteFileBytes(image2, image2Bytes);
    }

    std::vector<std::string> Write() const
    {
        return {"write", "--boot", boot, "--writer", writer, "--image1", image1, "--image2", image2};
    }
};

// Run options followed by a job's words, and the like.
inline std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline bool WriteText(const std::string& path, const std::string& text)
{
    return WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

inline bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A state folder of several virtual devices: `devices` is the text of its devices.txt.
inline std::string Station(const JobFiles& f, const std::string& name, const std::string& devices,
                           const std::string& arrivals = "")
{
    const std::string dir = f.dir + name;
    CreateDirectoryA(dir.c_str(), nullptr);
    if (!devices.empty())
        WriteText(dir + "\\devices.txt", devices);
    if (!arrivals.empty())
        WriteText(dir + "\\arrivals.txt", arrivals);
    return dir;
}

inline std::string Describe(const ToolRun& run)
{
    return "exit " + std::to_string(run.exitCode) + "\n--- stdout\n" + run.out + "--- stderr\n" + run.err;
}
