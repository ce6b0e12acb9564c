// The --json file: checked before a run, and appended to by every process of a run at
// once. Each platform keeps its lines whole with a lock of its own (record_file_win.cpp,
// linux/record_file.cpp).
#pragma once
#include <string>

// The --json file can take lines (it is created when missing): empty, else one line for
// the user.
std::string CheckRecordFile(const std::string& path);
// Appends `line` and a line feed in one write, under a lock of the file, so that the
// workers of a several-device run do not mix their lines; empty, else the reason.
std::string AppendRecord(const std::string& path, const std::string& line);
