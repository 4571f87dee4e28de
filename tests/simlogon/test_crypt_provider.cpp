// A cryptographic provider library for the tests of the random sources: it answers the three
// CryptoAPI calls as the test tells it and records each call.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/crypt/wincrypt.h"

#define PROVIDER_API extern "C" __attribute__((visibility("default")))

namespace {

int acquireFailures = 0;
bool generateFails = false;
std::vector<std::string> calls;
constexpr HCRYPTPROV kContext = 0xC0DE;

}  // namespace

PROVIDER_API void TestProviderBehave(int failingAcquires, bool failingGenerate) {
    acquireFailures = failingAcquires;
    generateFails = failingGenerate;
    calls.clear();
}

PROVIDER_API const std::vector<std::string>* TestProviderCalls() {
    return &calls;
}

BOOL CryptAcquireContextA(HCRYPTPROV* context, LPCSTR container, LPCSTR provider, DWORD type,
                          DWORD flags) {
    calls.push_back("acquire " + std::string(container ? container : "(none)") + " " +
                    (provider ? provider : "(default)") + " " + std::to_string(type) + " " +
                    std::to_string(flags));
    if (acquireFailures > 0) {
        --acquireFailures;
        return 0;
    }
    *context = kContext;
    return 1;
}

BOOL CryptReleaseContext(HCRYPTPROV context, DWORD flags) {
    calls.push_back("release " + std::to_string(context == kContext) + " " + std::to_string(flags));
    return 1;
}

BOOL CryptGenRandom(HCRYPTPROV context, DWORD length, BYTE* buffer) {
    calls.push_back("generate " + std::to_string(context == kContext) + " " +
                    std::to_string(length));
    if (generateFails) {
        std::memset(buffer, 0xEE, length / 2);  // a partial write the caller must not keep
        return 0;
    }
    for (uint32_t i = 0; i < length; ++i)
        buffer[i] = static_cast<uint8_t>(0xA0 + i);
    return 1;
}
