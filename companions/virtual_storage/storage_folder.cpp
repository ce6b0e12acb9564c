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
    VirtualDiskSpec spec;
    std::string bus, kind;
    if (!(in >> spec.number >> spec.sectors >> bus >> kind >> spec.vendor) || !ReadBus(bus, &spec.bus) ||
        (kind != "removable" && kind != "fixed") || spec.sectors == 0)
        return "disk N SECTORS BUS removable|fixed [no-property] VENDOR PRODUCT";
    spec.removable = kind == "removable";
    if (spec.vendor == "no-property") {
        spec.answersProperty = false;
        if (!(in >> spec.vendor))
            return "disk N SECTORS BUS removable|fixed [no-property] VENDOR PRODUCT";
    }
    std::getline(in >> std::ws, spec.product);
    const std::string path = folder + "\\disk" + std::to_string(spec.number) + ".img";
    return storage.AddDisk(spec, path) ? "" : "cannot open or make " + path;
}

std::string VolumeLine(VirtualStorage& storage, std::istringstream& in)
{
    VirtualVolumeSpec spec;
    std::string letter;
    if (!(in >> letter >> spec.disk >> spec.firstSector >> spec.sectors) || letter.size() != 1)
        return "volume X DISK FIRST_SECTOR SECTORS [pagefile] [open-file] [whole-disk]";
    spec.letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter[0])));
    bool openFile = false;
    for (std::string word; in >> word;) {
        if (word == "pagefile")
            spec.pageFile = true;
        else if (word == "open-file")
            openFile = true;
        else if (word == "whole-disk")
            spec.wholeDisk = true;
        else
            return "unknown volume option " + word;
    }
    if (!storage.AddVolume(spec))
        return "volume " + letter + " does not fit a disk described before it";
    storage.SetOpenFiles(spec.letter, openFile ? 1 : 0);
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
