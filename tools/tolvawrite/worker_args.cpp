#include "worker_args.h"

namespace {

// The parent's options, with the number of values each takes.
struct ParentOption {
    const char* name;
    int values;
};
const ParentOption kParentOptions[] = {
    {"--all", 0}, {"--loop", 0}, {"--count", 1}, {"--jobs", 1}, {"--progress", 1}};
const char* const kOutputs[] = {"--image1-out", "--image2-out"};

const ParentOption* FindParentOption(const std::string& word)
{
    for (const ParentOption& o : kParentOptions) {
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

}  // namespace

std::string WithDrive(const std::string& path, const std::string& tag)
{
    const size_t slash = path.find_last_of("\\/");
    const size_t dot = path.find_last_of('.');
    const size_t at = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? dot : path.size();
    return path.substr(0, at) + "-" + tag + path.substr(at);
}

std::vector<std::string> WorkerArgs(const std::vector<std::string>& args, const std::string& drive,
                                    const std::string& tag, const std::string& runId,
                                    const std::vector<std::string>& extra)
{
    // Run options go before the first command, where the parser takes them.
    std::vector<std::string> worker = {"--worker", "--progress", "lines", "--drive", drive, "--run-id", runId};
    worker.insert(worker.end(), extra.begin(), extra.end());
    // A value never starts with "--" (the parser refuses it), so a word that does is an
    // option name wherever it stands.
    for (size_t i = 0; i < args.size(); ++i) {
        if (const ParentOption* parent = FindParentOption(args[i])) {
            i += parent->values;
            continue;
        }
        worker.push_back(args[i]);
        if (i + 1 >= args.size())
            continue;
        if (IsOutput(args[i])) {
            worker.push_back(WithDrive(args[++i], tag));
        }
    }
    return worker;
}

std::vector<std::string> WorkerArgs(const std::vector<std::string>& args, char letter, const std::string& runId,
                                    const std::vector<std::string>& extra)
{
    return WorkerArgs(args, std::string(1, letter) + ":", std::string(1, letter), runId, extra);
}
