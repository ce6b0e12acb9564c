#include "support/module_dir.h"

#include <windows.h>

#include "support/cu_path.h"
#include "support/module_instance.h"

namespace {

// The recorded module's file name, or an empty string when the system fails or would
// cut it (a cut name is not NUL-terminated on older systems and names a wrong folder).
C_CUString ModuleFileName()
{
    char name[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(g_hModuleInstance, name, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return C_CUString();
    return C_CUString(std::string(name, length));
}

}  // namespace

C_CUString GetModuleDir(bool trailing)
{
    C_CUString file = ModuleFileName();
    if (file.empty())
        return file;
    file.MakeUpper();
    C_CUPath path;
    path.SetPath(file.c_str());

    C_CUString dir = path.GetDrive();
    const C_CUString folder = path.GetDir();
    if (folder.empty())
        return dir + "\\";
    if (folder[0] != '\\')
        dir += '\\';
    dir.append(folder);
    if (dir.back() == '\\' && !trailing)
        dir.pop_back();
    else if (dir.back() != '\\' && trailing)
        dir += '\\';
    return dir;
}
