// The command line of one worker of a several-device run (this program again, one device
// each), made from the tool's own arguments: the options that shape the parent's run
// (--all, --loop, --count, --jobs, --progress) stay with the parent; uploads get the
// device's tag in their names (up1.img becomes up1-E.img), so that two workers never
// write one file; the worker's own options come first. The inputs are passed as they
// stand: the DLL opens them shared for reading.
#pragma once
#include <string>
#include <vector>

// `drive`: the worker's --drive value ("E:", "1-1"); `tag`: what its uploads' names get
// ("E", "1-1"); `extra`: more of the worker's own options.
std::vector<std::string> WorkerArgs(const std::vector<std::string>& args, const std::string& drive,
                                    const std::string& tag, const std::string& runId,
                                    const std::vector<std::string>& extra);
// A worker of the drive `letter` (Windows).
std::vector<std::string> WorkerArgs(const std::vector<std::string>& args, char letter, const std::string& runId,
                                    const std::vector<std::string>& extra);

// "up1.img" -> "up1-E.img", beside the original.
std::string WithDrive(const std::string& path, const std::string& tag);
