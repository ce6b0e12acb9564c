// Where the library's own file lies: the folder that plain boot loader and writer names
// are looked for in (UsbUbp/ and ImageWriter/ beside it), as the DLL looks beside itself.
#pragma once
#include <string>

namespace linuxside {

// "/usr/lib/x86_64-linux-gnu/" with its final slash; the working folder ("") when the
// loader cannot say.
std::string LibraryFolder();

// `name` when it holds a slash (a path of its own), else `subfolder` beside the library
// with `name` in it. A null name is empty.
std::string ResolveBesideLibrary(const char* name, const char* subfolder);

}  // namespace linuxside
