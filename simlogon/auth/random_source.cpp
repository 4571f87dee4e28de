/*
 * Fills buffers with random bytes, trying the CryptoAPI provider first and falling back to
 * std::rand when no provider can be made. RandomFill makes the choice anew on each call, while the
 * seeding of std::rand is remembered for the process in a plain flag, which relies on callers
 * being serialised.
 */
#include "simlogon/auth/random_source.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "platform/win32/windows.h"

namespace {

constexpr char kProviderLibrary[] = "advapi32.dll";
constexpr char kKeyContainer[] = "OrvekW36x";

constexpr uint32_t kSeedHashStart = 0x2F6B3A91;
constexpr int kSeedHashRotation = 7;

bool seeded = false;

}  // namespace

std::unique_ptr<CCryptoRandomSource> CCryptoRandomSource::Make() {
    // GetModuleHandleA neither loads the library nor adds a reference, so there is nothing to
    // free, and a library not yet loaded counts as missing.
    HMODULE library = GetModuleHandleA(kProviderLibrary);
    if (!library)
        return nullptr;
    const Functions functions = {
        reinterpret_cast<decltype(&CryptAcquireContextA)>(
            GetProcAddress(library, "CryptAcquireContextA")),
        reinterpret_cast<decltype(&CryptReleaseContext)>(
            GetProcAddress(library, "CryptReleaseContext")),
        reinterpret_cast<decltype(&CryptGenRandom)>(GetProcAddress(library, "CryptGenRandom")),
    };
    if (!functions.acquire || !functions.release || !functions.generate)
        return nullptr;
    HCRYPTPROV context = 0;
    // The first call opens an existing key container; only when that fails does the second try to
    // create it.
    if (!functions.acquire(&context, kKeyContainer, nullptr, PROV_RSA_FULL, 0) &&
        !functions.acquire(&context, kKeyContainer, nullptr, PROV_RSA_FULL, CRYPT_NEWKEYSET))
        return nullptr;
    CCryptoRandomSource* source = new (std::nothrow) CCryptoRandomSource(functions, context);
    // Without a source object no destructor would release the context, so it is released here, and
    // the null pointer goes to the caller as a failed Make.
    if (!source)
        functions.release(context, 0);
    return std::unique_ptr<CCryptoRandomSource>(source);
}

CCryptoRandomSource::CCryptoRandomSource(const Functions& functions, HCRYPTPROV context)
    : functions_(functions), context_(context) {}

CCryptoRandomSource::~CCryptoRandomSource() {
    functions_.release(context_, 0);
}

int CCryptoRandomSource::Fill(uint8_t* buffer, uint16_t length) {
    // The provider writes to a temporary buffer, so a failed draw leaves the caller's bytes
    // untouched.
    std::vector<BYTE> drawn(length);
    if (!functions_.generate(context_, length, drawn.data()))
        return -1;
    std::copy(drawn.begin(), drawn.end(), buffer);
    return 0;
}

uint32_t SeededRandomSeed() {
    SYSTEMTIME now{};
    GetSystemTime(&now);
    const WORD fields[] = {now.wYear, now.wMonth,  now.wDayOfWeek, now.wDay,
                           now.wHour, now.wMinute, now.wSecond,    now.wMilliseconds};
    const DWORD words[] = {GetTickCount(), GetCurrentProcessId()};
    // Eight 2-byte fields and two 4-byte words make 24 bytes.
    uint8_t bytes[sizeof(fields) + sizeof(words)];
    size_t at = 0;
    for (WORD field : fields) {
        bytes[at++] = static_cast<uint8_t>(field);
        bytes[at++] = static_cast<uint8_t>(field >> 8);
    }
    for (DWORD word : words) {
        for (int i = 0; i < 4; ++i)
            bytes[at++] = static_cast<uint8_t>(word >> (8 * i));
    }
    uint32_t hash = kSeedHashStart;
    // Each step adds the byte and the hash rotated left by 7 bits to the hash, so the order of the
    // bytes matters as well as their values.
    for (uint8_t byte : bytes)
        hash = hash + byte + (hash << kSeedHashRotation | hash >> (32 - kSeedHashRotation));
    return hash;
}

CSeededRandomSource::CSeededRandomSource() {
    if (!seeded) {
        std::srand(SeededRandomSeed());
        seeded = true;
    }
}

int CSeededRandomSource::Fill(uint8_t* buffer, uint16_t length) {
    for (uint16_t at = 0; at < length; at += 2) {
        const int value = std::rand();
        buffer[at] = static_cast<uint8_t>(value);
        // An odd length ends on half a value: for 5 bytes, the third value gives only its low
        // byte.
        if (at + 1 < length)
            buffer[at + 1] = static_cast<uint8_t>(value >> 8);
    }
    return 0;
}

int RandomFill(uint8_t* buffer, uint16_t length) {
    // The fallback covers only a provider that cannot be made; if a made provider fails to fill,
    // its -1 is returned and std::rand is not tried.
    if (std::unique_ptr<CCryptoRandomSource> strong = CCryptoRandomSource::Make())
        return strong->Fill(buffer, length);
    CSeededRandomSource fallback;
    return fallback.Fill(buffer, length);
}
