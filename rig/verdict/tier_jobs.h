// The tier's device jobs (rig/jobs.sh) as the protocol has them, on the files the tier
// made, with the host tool's defaults for what the job lines leave out: the boot loader
// at 0xFFE7A000, the writer file at sector 0 of area 0, area 1's base and the first
// image at sector 0, storage media type 0.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol.h"

struct TierFiles {
    std::vector<uint8_t> boot, writer, mbr, system2, longImage;
};

std::optional<TierFiles> ReadTierFiles(const std::string& work);
std::optional<std::vector<uint8_t>> ReadFile(const std::string& path);

// write --erase of both images, verify, upload.
Expectation MainJob(const TierFiles& f);
// load-upload: the loading steps again, both images read back, the second found behind
// the first image's partition.
Expectation ReloadJob(const TierFiles& f);
// The plain write of the small image ("short"), or of the long one ("long").
Expectation PlainWrite(const TierFiles& f, bool longImage);
// The host tool's look at the drives and nothing else.
Expectation LookOnly();
// A plain write whose device does not come back after it started the boot loader: the
// boot loader's step, then nothing (the search finds no device to send to).
Expectation DeviceNeverBack(const TierFiles& f);
