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

// The crypto API's provider and hash object, for the owner type; 0 is none of either.
struct CryptProviderTraits {
    using Value = HCRYPTPROV;
    static HCRYPTPROV Empty() { return 0; }
    static bool IsValid(HCRYPTPROV provider) { return provider != 0; }
    static void Release(HCRYPTPROV provider) { CryptReleaseContext(provider, 0); }
};
struct CryptHashTraits {
    using Value = HCRYPTHASH;
    static HCRYPTHASH Empty() { return 0; }
    static bool IsValid(HCRYPTHASH hash) { return hash != 0; }
    static void Release(HCRYPTHASH hash) { CryptDestroyHash(hash); }
};

// The provider and the hash object, released once, the hash first (members go in reverse).
class HashContext {
public:
    HashContext()
    {
        HCRYPTPROV provider = 0;
        if (!CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT))
            return;
        m_provider.Reset(provider);
        HCRYPTHASH hash = 0;
        if (CryptCreateHash(provider, CALG_SHA_256, 0, 0, &hash))
            m_hash.Reset(hash);
    }

    HCRYPTHASH hash() const { return m_hash.Get(); }

private:
    COwned<CryptProviderTraits> m_provider;
    COwned<CryptHashTraits> m_hash;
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
