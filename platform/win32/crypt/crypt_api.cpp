/*
 * Issues provider handles and fills buffers with random bytes from getrandom. State() holds what
 * the whole process shares: the set of container names and the fault switch, both guarded by one
 * lock. CryptAcquireContextA checks its arguments, consults that state and issues a handle to a
 * ProviderContext; CryptGenRandom and CryptReleaseContext accept only such a handle. Failures go
 * through Fail, which sets the last error and returns FALSE.
 */
#include <strings.h>
#include <sys/random.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/win32/crypt/wincrypt.h"
#include "platform/win32/kernel/handle_table.h"
#include "platform/win32/kernel/last_error.h"

namespace w32 {
namespace {

constexpr const char* kDefaultContainer = "";

// Carries no data beyond its type: a context does not remember its container, so deleting the
// container leaves contexts already issued usable.
struct ProviderContext : KernelObject {
    static constexpr HandleType kType = HandleType::CryptProvider;
    ProviderContext() : KernelObject(kType) {}
};

// Orders names without regard to ASCII case, so "Keys" and "KEYS" count as one container in the
// set.
struct Caseless {
    bool operator()(const std::string& a, const std::string& b) const {
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    }
};

// Read once, when State() first builds the provider; later changes to the variable have no effect.
// An unset or unknown value means no fault.
CryptFault StartFault() {
    const char* fault = std::getenv("W36X_CRYPT_FAULT");
    if (fault && strcasecmp(fault, "acquire") == 0)
        return CryptFault::AcquireFails;
    if (fault && strcasecmp(fault, "generate") == 0)
        return CryptFault::GenerateFails;
    return CryptFault::None;
}

struct Provider {
    std::mutex lock;
    std::set<std::string, Caseless> containers;
    CryptFault fault = StartFault();
};

Provider& State() {
    static Provider provider;
    return provider;
}

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// Collects the bytes in a vector and copies them out only when all have arrived, so a failure
// midway leaves the caller's buffer untouched. getrandom may return fewer bytes than asked: for
// 300 bytes, a first return of 256 makes the next call ask for 44 at offset 256. An interrupted
// call (EINTR) is simply repeated.
bool Fill(BYTE* buffer, DWORD length) {
    std::vector<BYTE> random(length);
    size_t filled = 0;
    while (filled < length) {
        ssize_t got = getrandom(random.data() + filled, length - filled, 0);
        if (got < 0 && errno != EINTR)
            return false;
        if (got > 0)
            filled += size_t(got);
    }
    std::memcpy(buffer, random.data(), length);
    return true;
}

}  // namespace

void SetCryptFault(CryptFault fault) {
    Provider& p = State();
    std::lock_guard guard(p.lock);
    p.fault = fault;
}

}  // namespace w32

using namespace w32;

BOOL CryptAcquireContextA(HCRYPTPROV* provider, LPCSTR container, LPCSTR provider_name,
                          DWORD provider_type, DWORD flags) {
    if (!provider)
        return Fail(ERROR_INVALID_PARAMETER);
    *provider = 0;
    if (flags & ~(CRYPT_NEWKEYSET | CRYPT_DELETEKEYSET | CRYPT_VERIFYCONTEXT))
        return Fail(NTE_BAD_FLAGS);
    if (provider_type != PROV_RSA_FULL)
        return Fail(NTE_PROV_TYPE_NOT_DEF);
    if (provider_name)
        return Fail(NTE_KEYSET_NOT_DEF);
    Provider& p = State();
    std::lock_guard guard(p.lock);
    // Checked after the arguments, so a malformed call reports its own error even while the fault
    // is on.
    if (p.fault == CryptFault::AcquireFails)
        return Fail(NTE_PROVIDER_DLL_FAIL);
    std::string name = container ? container : kDefaultContainer;
    // The flags are compared whole, not bit by bit: a combination such as CRYPT_NEWKEYSET |
    // CRYPT_DELETEKEYSET passes the mask above but matches no branch and ends as NTE_BAD_FLAGS.
    if (flags == CRYPT_VERIFYCONTEXT) {
        if (container)
            return Fail(NTE_BAD_FLAGS);
    } else if (flags == CRYPT_DELETEKEYSET) {
        if (p.containers.erase(name) == 0)
            return Fail(NTE_BAD_KEYSET);
        return TRUE;
    } else if (flags == CRYPT_NEWKEYSET) {
        // insert both tests and creates, so the container exists from here on and the same call
        // goes on to issue its context.
        if (!p.containers.insert(name).second)
            return Fail(NTE_EXISTS);
    } else if (flags != 0) {
        return Fail(NTE_BAD_FLAGS);
    } else if (!p.containers.count(name)) {
        return Fail(NTE_BAD_KEYSET);
    }
    *provider = reinterpret_cast<HCRYPTPROV>(IssueHandle(std::make_shared<ProviderContext>()));
    return TRUE;
}

BOOL CryptReleaseContext(HCRYPTPROV provider, DWORD flags) {
    if (flags != 0)
        return Fail(NTE_BAD_FLAGS);
    if (!RemoveObject<ProviderContext>(reinterpret_cast<HANDLE>(provider)))
        return Fail(ERROR_INVALID_HANDLE);
    return TRUE;
}

BOOL CryptGenRandom(HCRYPTPROV provider, DWORD length, BYTE* buffer) {
    if (!FindObject<ProviderContext>(reinterpret_cast<HANDLE>(provider)))
        return Fail(ERROR_INVALID_HANDLE);
    if (length && !buffer)
        return Fail(ERROR_INVALID_PARAMETER);
    {
        // The lock covers only the look at the switch; it is released before Fill so that
        // generation does not hold up other callers.
        Provider& p = State();
        std::lock_guard guard(p.lock);
        if (p.fault == CryptFault::GenerateFails)
            return Fail(NTE_FAIL);
    }
    return Fill(buffer, length) ? TRUE : Fail(NTE_FAIL);
}
