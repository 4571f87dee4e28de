// CryptoAPI's provider contexts and strong random numbers, over getrandom. One provider type is
// served (PROV_RSA_FULL, the default provider, no provider name); key containers are kept for
// the process, so the first acquisition of a container needs CRYPT_NEWKEYSET, as on a fresh
// Windows profile. A fault switch makes acquisition, or random generation, fail for tests of
// the callers' fallbacks; $W36X_CRYPT_FAULT ("acquire", "generate") sets it at start.
#pragma once

#include "platform/win32/win32_types.h"

using HCRYPTPROV = ULONG_PTR;

constexpr DWORD PROV_RSA_FULL = 1;

constexpr DWORD CRYPT_NEWKEYSET = 0x00000008;
constexpr DWORD CRYPT_DELETEKEYSET = 0x00000010;
constexpr DWORD CRYPT_VERIFYCONTEXT = 0xF0000000;

constexpr DWORD NTE_BAD_UID = 0x80090001;
constexpr DWORD NTE_BAD_FLAGS = 0x80090009;
constexpr DWORD NTE_EXISTS = 0x8009000F;
constexpr DWORD NTE_BAD_KEYSET = 0x80090016;
constexpr DWORD NTE_PROV_TYPE_NOT_DEF = 0x80090017;
constexpr DWORD NTE_KEYSET_NOT_DEF = 0x80090019;
constexpr DWORD NTE_PROVIDER_DLL_FAIL = 0x8009001D;
constexpr DWORD NTE_FAIL = 0x80090020;

namespace w32 {

enum class CryptFault {
    None,
    AcquireFails,   // CryptAcquireContextA fails with NTE_PROVIDER_DLL_FAIL
    GenerateFails,  // CryptGenRandom fails with NTE_FAIL and leaves the buffer as it was
};
W32API void SetCryptFault(CryptFault fault);

}  // namespace w32

extern "C" {
// container: NULL names the default container; with CRYPT_VERIFYCONTEXT it must be NULL and no
// container is used. A missing container fails with NTE_BAD_KEYSET, a new one that exists with
// NTE_EXISTS. CRYPT_DELETEKEYSET deletes the container and gives no context.
W32API BOOL CryptAcquireContextA(HCRYPTPROV* provider, LPCSTR container, LPCSTR provider_name,
                                 DWORD provider_type, DWORD flags);
W32API BOOL CryptReleaseContext(HCRYPTPROV provider, DWORD flags);
W32API BOOL CryptGenRandom(HCRYPTPROV provider, DWORD length, BYTE* buffer);
}
