/*
 * Exercises three CryptoAPI calls looked up by name in advapi32.dll: acquiring a context, filling
 * a buffer with random bytes and releasing the context. Refused calls are followed at once by
 * GetLastError, before another call can replace the code. A named container outlives the contexts
 * opened on it, so the test that makes one also deletes it. The fault switch outlives a test too,
 * and the fixture resets it.
 */
#include <gtest/gtest.h>

#include <array>

#include "platform/win32/windows.h"

namespace {

// Bound at run time from the already loaded "advapi32.dll", as the callers do.
struct CryptCalls {
    using Acquire = BOOL (*)(HCRYPTPROV*, LPCSTR, LPCSTR, DWORD, DWORD);
    using Release = BOOL (*)(HCRYPTPROV, DWORD);
    using Generate = BOOL (*)(HCRYPTPROV, DWORD, BYTE*);
    Acquire acquire;
    Release release;
    Generate generate;
};

// GetModuleHandleA adds no reference to the module, so there is nothing to free. The checks are
// EXPECT because ASSERT can only be used in functions that return void.
CryptCalls Bind() {
    HMODULE advapi = GetModuleHandleA("advapi32.dll");
    EXPECT_NE(advapi, nullptr);
    CryptCalls calls{
        reinterpret_cast<CryptCalls::Acquire>(GetProcAddress(advapi, "CryptAcquireContextA")),
        reinterpret_cast<CryptCalls::Release>(GetProcAddress(advapi, "CryptReleaseContext")),
        reinterpret_cast<CryptCalls::Generate>(GetProcAddress(advapi, "CryptGenRandom"))};
    EXPECT_TRUE(calls.acquire && calls.release && calls.generate);
    return calls;
}

class Crypt : public ::testing::Test {
  protected:
    void TearDown() override { w32::SetCryptFault(w32::CryptFault::None); }
    CryptCalls crypt = Bind();
};

TEST_F(Crypt, AContainerIsMadeOnceThenAcquiredAndItsContextGivesFreshRandomBytes) {
    HCRYPTPROV context = 0;
    // Without flags only an existing container is opened; none is created on the way.
    EXPECT_FALSE(crypt.acquire(&context, "TestContainer", nullptr, PROV_RSA_FULL, 0));
    EXPECT_EQ(GetLastError(), NTE_BAD_KEYSET);
    ASSERT_TRUE(crypt.acquire(&context, "TestContainer", nullptr, PROV_RSA_FULL, CRYPT_NEWKEYSET));
    std::array<BYTE, 16> first{}, second{};
    EXPECT_TRUE(crypt.generate(context, 16, first.data()));
    EXPECT_TRUE(crypt.generate(context, 16, second.data()));
    // Two equal draws of 16 bytes are practically impossible by chance, so equality would mean a
    // buffer left unfilled or a repeating sequence.
    EXPECT_NE(first, second);
    EXPECT_TRUE(crypt.release(context, 0));
    EXPECT_FALSE(crypt.release(context, 0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(crypt.generate(context, 16, first.data()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));

    // The container is still there after its context was released, and its name matches in another
    // case.
    ASSERT_TRUE(crypt.acquire(&context, "testcontainer", nullptr, PROV_RSA_FULL, 0));
    EXPECT_TRUE(crypt.release(context, 0));
    EXPECT_FALSE(crypt.acquire(&context, "TestContainer", nullptr, PROV_RSA_FULL, CRYPT_NEWKEYSET));
    EXPECT_EQ(GetLastError(), NTE_EXISTS);
    EXPECT_TRUE(
        crypt.acquire(&context, "TestContainer", nullptr, PROV_RSA_FULL, CRYPT_DELETEKEYSET));
    // Deleting succeeds but hands out no context, so there is nothing to release afterwards.
    EXPECT_EQ(context, 0u);
    EXPECT_FALSE(crypt.acquire(&context, "TestContainer", nullptr, PROV_RSA_FULL, 0));
    EXPECT_EQ(GetLastError(), NTE_BAD_KEYSET);
}

TEST_F(Crypt, TheFaultSwitchFailsAcquisitionOrGeneration) {
    w32::SetCryptFault(w32::CryptFault::AcquireFails);
    HCRYPTPROV context = 0;
    // The fault overrides opening, creating and container-less use alike. CRYPT_VERIFYCONTEXT goes
    // with a null name because a name with it is refused for a reason of its own.
    for (DWORD flags : {0u, CRYPT_NEWKEYSET, CRYPT_VERIFYCONTEXT}) {
        EXPECT_FALSE(crypt.acquire(&context, flags == CRYPT_VERIFYCONTEXT ? nullptr : "Faulty",
                                   nullptr, PROV_RSA_FULL, flags));
        EXPECT_EQ(GetLastError(), NTE_PROVIDER_DLL_FAIL);
    }
    w32::SetCryptFault(w32::CryptFault::GenerateFails);
    ASSERT_TRUE(crypt.acquire(&context, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT));
    std::array<BYTE, 8> buffer{1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_FALSE(crypt.generate(context, 8, buffer.data()));
    EXPECT_EQ(GetLastError(), NTE_FAIL);
    // A failed generation leaves the caller's bytes as they were.
    EXPECT_EQ(buffer, (std::array<BYTE, 8>{1, 2, 3, 4, 5, 6, 7, 8}));
    w32::SetCryptFault(w32::CryptFault::None);
    // The same context works once the fault is lifted, so the failure did not spoil it.
    EXPECT_TRUE(crypt.generate(context, 8, buffer.data()));
    EXPECT_TRUE(crypt.release(context, 0));
}

TEST_F(Crypt, OtherProvidersAndFlagsAreRefused) {
    const struct {
        const char* what;
        LPCSTR container;
        LPCSTR provider;
        DWORD type, flags, error;
    } refused[] = {
        {"another provider type", nullptr, nullptr, 24, CRYPT_VERIFYCONTEXT, NTE_PROV_TYPE_NOT_DEF},
        {"a provider by name", nullptr, "Some Provider", PROV_RSA_FULL, CRYPT_VERIFYCONTEXT,
         NTE_KEYSET_NOT_DEF},
        {"an unknown flag", nullptr, nullptr, PROV_RSA_FULL, 0x1, NTE_BAD_FLAGS},
        {"a container without one", "TestContainer", nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT,
         NTE_BAD_FLAGS},
        {"two actions", nullptr, nullptr, PROV_RSA_FULL, CRYPT_NEWKEYSET | CRYPT_DELETEKEYSET,
         NTE_BAD_FLAGS},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.what);
        // Starts at 1 so that the zero checked below can only have been written by the refused
        // call.
        HCRYPTPROV context = 1;
        EXPECT_FALSE(crypt.acquire(&context, r.container, r.provider, r.type, r.flags));
        EXPECT_EQ(GetLastError(), r.error);
        EXPECT_EQ(context, 0u);
    }
    HCRYPTPROV context = 0;
    ASSERT_TRUE(crypt.acquire(&context, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT));
    // The second argument is a flags word that must be 0. The refusal leaves the context open, as
    // the release after it shows.
    EXPECT_FALSE(crypt.release(context, 1));
    EXPECT_EQ(GetLastError(), NTE_BAD_FLAGS);
    EXPECT_TRUE(crypt.release(context, 0));
}

}  // namespace
