// The virtual storage of a dry run's folder: disks.txt and the disks' files.
#include <cctype>
#include <fstream>
#include <sstream>

#include "virtual_storage.h"

namespace {

constexpr char DISKS_FILE[] = "disks.txt";

bool ReadBus(const std::string& word, STORAGE_BUS_TYPE* bus)
{
    static const struct {
        const char* name;
        int value;
    } buses[] = {{"usb", BusTypeUsb}, {"scsi", BusTypeScsi}, {"ata", BusTypeAta}, {"sata", 11}, {"nvme", 17}};
    for (const auto& b : buses) {
        if (word == b.name) {
            *bus = static_cast<STORAGE_BUS_TYPE>(b.value);
            return true;
        }
    }
    return false;
}

std::string DiskLine(VirtualStorage& storage, const std::string& folder, std::istringstream& in)
{
    VirtualDiskInfo info;
    std::string bus, kind;
    if (!(in >> info.number >> info.sectors >> bus >> kind >> info.vendor) || !ReadBus(bus, &info.bus) ||
        (kind != "removable" && kind != "fixed") || info.sectors == 0)
        return "disk N SECTORS BUS removable|fixed [no-property] VENDOR PRODUCT";
    info.removable = kind == "removable";
    if (info.vendor == "no-property") {
        info.answersProperty = false;
        if (!(in >> info.vendor))
            return "disk N SECTORS BUS removable|fixed [no-property] VENDOR PRODUCT";
    }
    std::getline(in >> std::ws, info.product);
    const std::string path = folder + "\\disk" + std::to_string(info.number) + ".img";
    return storage.AddDisk(info, path) ? "" : "cannot open or make " + path;
}

std::string VolumeLine(VirtualStorage& storage, std::istringstream& in)
{
    VirtualVolumeInfo info;
    std::string letter;
    if (!(in >> letter >> info.disk >> info.firstSector >> info.sectors) || letter.size() != 1)
        return "volume X DISK FIRST_SECTOR SECTORS [pagefile] [open-file] [whole-disk]";
    info.letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter[0])));
    bool openFile = false;
    for (std::string word; in >> word;) {
        if (word == "pagefile")
            info.pageFile = true;
        else if (word == "open-file")
            openFile = true;
        else if (word == "whole-disk")
            info.wholeDisk = true;
        else
            return "unknown volume option " + word;
    }
    if (!storage.AddVolume(info))
        return "volume " + letter + " does not fit a disk described before it";
    storage.SetOpenFiles(info.letter, openFile ? 1 : 0);
    return "";
}

}  // namespace

bool HasStorageFolder(const std::string& folder)
{
    return GetFileAttributesA((folder + "\\" + DISKS_FILE).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string LoadStorageFolder(VirtualStorage& storage, const std::string& folder)
{
    std::ifstream file(folder + "\\" + DISKS_FILE);
    if (!file)
        return "cannot read " + folder + "\\" + DISKS_FILE;
    int number = 0;
    for (std::string line; std::getline(file, line);) {
        ++number;
        std::istringstream in(line);
        std::string word;
        if (!(in >> word) || word[0] == '#')
            continue;
        std::string problem = word == "disk"     ? DiskLine(storage, folder, in)
                              : word == "volume" ? VolumeLine(storage, in)
                                                 : "a line starts with disk or volume";
        if (!problem.empty())
            return std::string(DISKS_FILE) + " line " + std::to_string(number) + ": " + problem;
    }
    return "";
}
