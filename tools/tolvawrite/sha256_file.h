// The SHA-256 of a file, for the records of what was written or read: through the
// Windows crypto API (sha256_file.cpp), on Linux through nettle (linux/sha256_file.cpp).
#pragma once
#include <string>

// Lower-case hexadecimal digest of the file at `path`; empty when the file cannot be read
// or the crypto provider is missing.
std::string Sha256OfFile(const std::string& path);
