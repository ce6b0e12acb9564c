#include "worker_files.h"

#include <windows.h>

#include "file_checks.h"

namespace {

// Options whose value is a file the DLL reads, with the folder a plain name is found in.
struct InputOption {
    const char* name;
    const char* plainFolder;  // null: the value is used as it stands
};
const InputOption kInputs[] = {{"--boot", "UsbUbp\\"}, {"--writer", "ImageWriter\\"}, {"--image1", nullptr},
                               {"--image2", nullptr},  {"--image3", nullptr}};
const char* const kOutputs[] = {"--image1-out", "--image2-out"};

const InputOption* FindInput(const std::string& word)
{
    for (const InputOption& o : kInputs) {
        if (word == o.name)
            return &o;
    }
    return nullptr;
}

bool IsOutput(const std::string& word)
{
    for (const char* o : kOutputs) {
        if (word == o)
            return true;
    }
    return false;
}

// "up1.img" -> "up1-E.img", beside the original.
std::string WithDrive(const std::string& path, char letter)
{
    const size_t slash = path.find_last_of("\\/");
    const size_t dot = path.find_last_of('.');
    const size_t at = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? dot : path.size();
    return path.substr(0, at) + "-" + letter + path.substr(at);
}

}  // namespace

WorkerFiles::~WorkerFiles()
{
    for (size_t i = 0; i < m_copies.size(); ++i) {
        DeleteFileA(m_copies[i].c_str());
        RemoveDirectoryA((m_folder + std::to_string(i + 1)).c_str());
    }
    if (!m_folder.empty())
        RemoveDirectoryA(m_folder.c_str());
}

// Each copy in a folder of its own, under its own name: the progress lines and the
// records name it as the user named the original.
std::string WorkerFiles::Copy(const std::string& path)
{
    const std::string folder = m_folder + std::to_string(m_copies.size() + 1);
    if (!CreateDirectoryA(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        return "";
    const std::string copy = folder + "\\" + FileNamePart(path);
    if (!CopyFileA(path.c_str(), copy.c_str(), FALSE))
        return "";
    m_copies.push_back(copy);
    return copy;
}

std::string WorkerFiles::Prepare(const std::vector<std::string>& args, const std::string& dllFolder, char letter)
{
    char temp[MAX_PATH];
    const DWORD n = GetTempPathA(sizeof temp, temp);
    if (n == 0 || n >= sizeof temp)
        return "cannot find the folder for temporary files";
    m_folder = std::string(temp) + "tolvawrite-" + std::to_string(GetCurrentProcessId()) + "-" + letter + "\\";
    if (!CreateDirectoryA(m_folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        return "cannot create the folder " + m_folder + " (error " + std::to_string(GetLastError()) + ")";
    m_args.clear();
    m_copyOf.clear();
    for (size_t i = 0; i < args.size(); ++i) {
        m_args.push_back(args[i]);
        if (i + 1 >= args.size())
            break;
        if (const InputOption* input = FindInput(args[i])) {
            const std::string& name = args[++i];
            const std::string path = input->plainFolder && !HasSeparator(name) ? dllFolder + input->plainFolder + name
                                                                               : name;
            const std::string copy = Copy(path);
            if (copy.empty())
                return "cannot copy " + path + " for the device on " + letter + ": (error " +
                       std::to_string(GetLastError()) + ")";
            m_args.push_back(copy);
            m_copyOf.insert(m_copyOf.end(), {"--copy-of", copy, path});
        } else if (IsOutput(args[i])) {
            m_args.push_back(WithDrive(args[++i], letter));
        }
    }
    // Run options go before the first command, where the parser takes them.
    m_args.insert(m_args.begin(), m_copyOf.begin(), m_copyOf.end());
    return "";
}
