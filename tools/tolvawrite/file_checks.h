// What the tool checks about files before the DLL is called: each check gives one line
// for the user, or an empty text when the file is fine.
#pragma once
#include <cstdint>
#include <string>

// An input file: it exists, is not a folder, holds at least one byte and less than 4 GiB
// (the DLL counts bytes in 32 bits). `what` names it in the message ("--image1").
std::string CheckInputFile(const std::string& what, const std::string& path, uint64_t& size);

// An output file: its folder exists and the path is not a folder itself.
std::string CheckOutputFile(const std::string& what, const std::string& path);

// The name and extension of a path, without drive and folders.
std::string FileNamePart(const std::string& path);

// Whether a path holds a folder separator ('\' or '/').
bool HasSeparator(const std::string& path);
