#include "sha256_file.h"

#include <nettle/sha2.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr size_t kChunk = 1 << 20;

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

}  // namespace

std::string Sha256OfFile(const std::string& path)
{
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return "";
    sha256_ctx context;
    sha256_init(&context);
    std::vector<uint8_t> chunk(kChunk);
    for (;;) {
        const size_t n = std::fread(chunk.data(), 1, chunk.size(), file.get());
        sha256_update(&context, n, chunk.data());
        if (n < chunk.size())
            break;
    }
    if (std::ferror(file.get()))
        return "";
    uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&context, sizeof digest, digest);
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (uint8_t b : digest) {
        text += kHex[b >> 4];
        text += kHex[b & 15];
    }
    return text;
}
