#include "sha256_file.h"

// SHA-256 came to the base provider's family with Windows XP SP3 (PROV_RSA_AES).
#define NTDDI_VERSION 0x05010300
#include <windows.h>
#include <wincrypt.h>

#include <vector>

#include "framework/handle.h"

namespace {

constexpr DWORD kChunk = 1 << 20;
constexpr DWORD kDigestBytes = 32;

// The provider and the hash object, released once, in reverse order.
class HashContext {
public:
    HashContext()
    {
        if (CryptAcquireContextA(&m_provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT))
            CryptCreateHash(m_provider, CALG_SHA_256, 0, 0, &m_hash);
    }
    ~HashContext()
    {
        if (m_hash)
            CryptDestroyHash(m_hash);
        if (m_provider)
            CryptReleaseContext(m_provider, 0);
    }
    HashContext(const HashContext&) = delete;
    HashContext& operator=(const HashContext&) = delete;

    HCRYPTHASH hash() const { return m_hash; }

private:
    HCRYPTPROV m_provider = 0;
    HCRYPTHASH m_hash = 0;
};

}  // namespace

std::string Sha256OfFile(const std::string& path)
{
    HashContext context;
    if (!context.hash())
        return "";
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "";
    CHandle owned(file);
    std::vector<BYTE> chunk(kChunk);
    for (DWORD n = 0;;) {
        if (!ReadFile(file, chunk.data(), kChunk, &n, nullptr))
            return "";
        if (n == 0)
            break;
        if (!CryptHashData(context.hash(), chunk.data(), n, 0))
            return "";
    }
    BYTE digest[kDigestBytes];
    DWORD length = sizeof digest;
    if (!CryptGetHashParam(context.hash(), HP_HASHVAL, digest, &length, 0) || length != kDigestBytes)
        return "";
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (BYTE b : digest) {
        text += kHex[b >> 4];
        text += kHex[b & 15];
    }
    return text;
}
