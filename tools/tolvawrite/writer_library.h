// TolvaWriter.dll as the tool loads it: from the tool's own folder, with its four exports.
#pragma once
#include <windows.h>

#include <string>

class WriterLibrary {
public:
    using CancelDownloadFn = DWORD(__stdcall*)();
    using WriteFn = int(__stdcall*)(unsigned, char*, char*, const char*, int, const char*, int, int, HWND, int, int,
                                    int, int);
    using WriteSysDiskOnlyFn = int(__stdcall*)(unsigned, char*, char*, const char*, int, const char*, int, HWND, int,
                                               int, int, int);
    using WriteToRemovableDiskFn = int(__stdcall*)(const char*, unsigned, const char*, const char*, const char*, int,
                                                   const char*, int, const char*, HWND, int, int, int);

    WriterLibrary() = default;
    // Unloads the DLL; the caller has waited for every job's worker before.
    ~WriterLibrary();
    WriterLibrary(const WriterLibrary&) = delete;
    WriterLibrary& operator=(const WriterLibrary&) = delete;

    // Loads `path` and looks up the four exports; an empty text on success, else the reason.
    std::string Load(const std::string& path);

    HMODULE module() const { return m_module; }

    CancelDownloadFn CancelDownload = nullptr;
    WriteFn Write = nullptr;
    WriteSysDiskOnlyFn WriteSysDiskOnly = nullptr;
    WriteToRemovableDiskFn WriteToRemovableDisk = nullptr;

private:
    HMODULE m_module = nullptr;  // owned
};

// The folder of the running program, with its trailing backslash.
std::string ProgramFolder();
