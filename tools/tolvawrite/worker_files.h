// The files of one worker of a several-device run. The DLL opens the files it reads
// without sharing them, so two workers cannot read the same image at once: each worker
// reads copies of its own, in a folder of its own, and writes its uploads to files of
// its own (the drive letter added to the name: up1.img becomes up1-E.img).
#pragma once
#include <string>
#include <vector>

class WorkerFiles {
public:
    WorkerFiles() = default;
    ~WorkerFiles();  // removes the copies
    WorkerFiles(const WorkerFiles&) = delete;
    WorkerFiles& operator=(const WorkerFiles&) = delete;

    // The worker's arguments for `letter`, from the tool's `args`; plain boot loader and
    // writer names are looked up beside the DLL in `dllFolder`. Empty on success, else
    // one line for the user.
    std::string Prepare(const std::vector<std::string>& args, const std::string& dllFolder, char letter);
    const std::vector<std::string>& args() const { return m_args; }

private:
    std::string Copy(const std::string& path);

    std::string m_folder;
    std::vector<std::string> m_copies;
    std::vector<std::string> m_args;
    std::vector<std::string> m_copyOf;  // --copy-of COPY ORIGINAL, for the worker's records
};
