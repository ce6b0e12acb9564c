// DiskView: what the disk judgement looks at to tell which disk a node is and what the
// running system uses it for: the node itself, the mounts, the swap areas and sysfs. The
// system's own view reads /proc and /sys; a test gives a fixture, with a plain file
// standing in for the disk's node.
#pragma once
#include <optional>
#include <string>

namespace linuxside {

struct NodeFacts {
    bool block = false;    // a block device node
    unsigned major = 0;    // block: the device it stands for
    unsigned minor = 0;
    unsigned fsMajor = 0;  // the device of the file system the file lies on
    unsigned fsMinor = 0;
};

class DiskView {
public:
    virtual ~DiskView() = default;
    // What `path` is; nothing, with `*error` set to the errno, when it cannot be looked at.
    virtual std::optional<NodeFacts> Node(const std::string& path, int* error) const = 0;
    // Whether the descriptor `fd`, just opened on a judged node, is that node's device.
    virtual bool Matches(int fd, const NodeFacts& judged) const = 0;
    // The text of /proc/self/mountinfo and of /proc/swaps.
    virtual std::string MountInfo() const = 0;
    virtual std::string Swaps() const = 0;
    // The sysfs root: "/sys".
    virtual std::string Sysfs() const = 0;
};

// The running system's own view.
class SystemDiskView : public DiskView {
public:
    std::optional<NodeFacts> Node(const std::string& path, int* error) const override;
    bool Matches(int fd, const NodeFacts& judged) const override;
    std::string MountInfo() const override;
    std::string Swaps() const override;
    std::string Sysfs() const override { return "/sys"; }
};

}  // namespace linuxside
