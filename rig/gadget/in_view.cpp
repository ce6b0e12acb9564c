// in-view DIR "LETTERS" COMMAND [ARGS...]
//
// Runs COMMAND in a mount namespace of its own where, of the letter folders in DIR (the
// fixed device nodes that disk-nodes keeps), only those of LETTERS (as "d e") show their
// node: every other one is covered by an empty file system. A job looks at every drive,
// and its look must not touch the devices of the jobs running beside it.
//
// One process does what unshare, a shell and a mount for each letter did: under
// emulation every program started costs a tenth of a second.
#include <dirent.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Words(const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

bool Shown(const std::vector<std::string>& letters, const std::string& name)
{
    for (const std::string& letter : letters)
        if (letter == name)
            return true;
    return false;
}

int Fail(const std::string& what)
{
    std::fprintf(stderr, "in-view: %s: %s\n", what.c_str(), std::strerror(errno));
    return 125;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: in-view DIR \"LETTERS\" COMMAND [ARGS...]\n");
        return 125;
    }
    const std::string dir = argv[1];
    const std::vector<std::string> shown = Words(argv[2]);
    // The namespace's mounts stay in it: nothing done here reaches the other jobs' view.
    if (unshare(CLONE_NEWNS) != 0)
        return Fail("unshare");
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return Fail("private mounts");
    DIR* folders = opendir(dir.c_str());
    if (folders == nullptr)
        return Fail(dir);
    while (const dirent* entry = readdir(folders)) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || entry->d_type != DT_DIR || Shown(shown, name))
            continue;
        const std::string path = dir + "/" + name;
        if (mount("none", path.c_str(), "tmpfs", 0, "size=4k") != 0)
            return Fail(path);
    }
    closedir(folders);
    execvp(argv[3], argv + 3);
    return Fail(argv[3]);
}
