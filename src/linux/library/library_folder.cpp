/*
 * Asks the loader which file holds LibraryFolder's own code, and builds the paths of plain names
 * from that file's folder.
 */
#include "linux/library/library_folder.h"

#include <cstring>

#include <dlfcn.h>

namespace linuxside {

std::string LibraryFolder()
{
    Dl_info info;
    if (::dladdr(reinterpret_cast<void*>(&LibraryFolder), &info) == 0 || !info.dli_fname)
        return "";
    const std::string file = info.dli_fname;
    const size_t slash = file.rfind('/');
    // The slash stays, so names can be appended directly: "/opt/lib/x.so" gives "/opt/lib/".
    return slash == std::string::npos ? "" : file.substr(0, slash + 1);
}

std::string ResolveBesideLibrary(const char* name, const char* subfolder)
{
    if (!name)
        name = "";  // the call refuses it; the setup itself stays safe
    if (std::strchr(name, '/'))
        return name;
    return LibraryFolder() + subfolder + name;
}

}  // namespace linuxside
