/*
 * Reads the files the tier made and builds from them the command list each job should produce.
 * Each builder starts a fresh plan, which appends commands in call order, so the look comes first
 * and the loading steps come before the image steps. The files are only read by the builders, so
 * one loaded set serves every job.
 */
#include "tier_jobs.h"

#include <fstream>
#include <iterator>

namespace {

constexpr uint32_t UBP_ADDRESS = 0xFFE7A000;
constexpr uint32_t WRITER_SECTOR = 0;
constexpr uint32_t AREA_BASE = 0;
constexpr uint32_t FIRST_SECTOR = 0;
constexpr uint32_t SECTOR = 512;

// Rounds up, so a partly filled last sector counts: 513 bytes give 2 sectors, 512 give 1, and none
// give 0.
uint32_t SectorsOf(const std::vector<uint8_t>& file)
{
    return static_cast<uint32_t>((file.size() + SECTOR - 1) / SECTOR);
}

}  // namespace

// An empty file that opens gives an empty vector, not nullopt; ReadTierFiles has to test for both.
std::optional<std::vector<uint8_t>> ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

std::optional<TierFiles> ReadTierFiles(const std::string& work)
{
    TierFiles f;
    // The pointers lead into `f`, so the loop fills the result in place. One missing or empty file
    // discards the whole set.
    const std::pair<const char*, std::vector<uint8_t>*> files[] = {
        {"boot.bin", &f.boot}, {"writer.bin", &f.writer}, {"mbr.img", &f.mbr},
        {"system2.img", &f.system2}, {"long.img", &f.longImage}};
    for (const auto& [name, bytes] : files) {
        std::optional<std::vector<uint8_t>> read = ReadFile(work + "/" + name);
        if (!read || read->empty())
            return std::nullopt;
        *bytes = std::move(*read);
    }
    return f;
}

Expectation MainJob(const TierFiles& f)
{
    ProtocolPlan p;
    p.Look();
    p.LoadSteps(f.boot, UBP_ADDRESS, f.writer, WRITER_SECTOR);
    p.ImageSteps(true, true, f.mbr, SectorsOf(f.mbr), f.system2, AREA_BASE, FIRST_SECTOR);
    // The verify and the upload each read both images back, hence two equal read passes, with no
    // second look or loading in between.
    p.ImageSteps(false, false, f.mbr, SectorsOf(f.mbr), f.system2, AREA_BASE, FIRST_SECTOR);
    p.ImageSteps(false, false, f.mbr, SectorsOf(f.mbr), f.system2, AREA_BASE, FIRST_SECTOR);
    return p.commands();
}

Expectation ReloadJob(const TierFiles& f)
{
    ProtocolPlan p;
    p.Look();
    p.LoadSteps(f.boot, UBP_ADDRESS, f.writer, WRITER_SECTOR);
    // The second image's place comes from the partition table here, not from the first file's size
    // as in MainJob.
    p.ImageSteps(false, false, f.mbr, PartitionEnd(f.mbr), f.system2, AREA_BASE, FIRST_SECTOR);
    return p.commands();
}

Expectation PlainWrite(const TierFiles& f, bool longImage)
{
    ProtocolPlan p;
    p.Look();
    p.LoadSteps(f.boot, UBP_ADDRESS, f.writer, WRITER_SECTOR);
    const std::vector<uint8_t>& image = longImage ? f.longImage : f.system2;
    // The empty second image leaves a single image to write, without the erase.
    p.ImageSteps(true, false, image, SectorsOf(image), {}, AREA_BASE, FIRST_SECTOR);
    return p.commands();
}

Expectation DeviceNeverBack(const TierFiles& f)
{
    ProtocolPlan p;
    p.Look();
    p.BootLoaderStep(f.boot, UBP_ADDRESS);
    return p.commands();
}

Expectation LookOnly()
{
    ProtocolPlan p;
    p.Look();
    return p.commands();
}
