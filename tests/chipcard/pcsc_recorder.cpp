/*
 * Exports PC/SC client functions under their usual names and passes each call on to the real
 * libpcsclite, which is loaded on first use. SCardTransmit also stores a copy of the bytes being
 * sent, in call order. A test reads that list with sent() and empties it with clear(); a mutex
 * guards it, and it grows until cleared.
 */
#include "tests/chipcard/pcsc_recorder.h"

#include <dlfcn.h>

#include <cstdlib>
#include <mutex>

namespace recorder {
namespace {

using DWORD = unsigned long;
using LONG = long;

// Handed to the real library by pointer, so its layout has to match the library's own request
// header.
struct IoRequest {
    unsigned long dwProtocol;
    unsigned long cbPciLength;
};

std::mutex lock;
std::vector<Bytes> units;

// An entry point of the real library.
template <typename T>
T real(const char* name) {
    // The static is separate for each T, so dlopen runs once per pointer type and the handle is
    // never closed, which keeps the returned addresses valid. Looking up through this handle finds
    // the library's entry, not the function of the same name below.
    static void* library = dlopen("libpcsclite.so.1", RTLD_NOW | RTLD_LOCAL);
    void* entry = library ? dlsym(library, name) : nullptr;
    if (!entry)
        std::abort();
    return reinterpret_cast<T>(entry);
}

}  // namespace

std::vector<Bytes> sent() {
    std::lock_guard guard(lock);
    // The copy is made before the guard releases the lock, so the caller's list doesn't change
    // with later commands.
    return units;
}

void clear() {
    std::lock_guard guard(lock);
    units.clear();
}

}  // namespace recorder

using recorder::DWORD;
using recorder::IoRequest;
using recorder::LONG;
using recorder::real;

extern "C" {

// A namespace-scope const has internal linkage in C++; this extern declaration makes the
// definition below visible outside.
RECORDER_API extern const IoRequest g_rgSCardT0Pci;
const IoRequest g_rgSCardT0Pci = {1, sizeof(IoRequest)};

RECORDER_API LONG SCardEstablishContext(DWORD scope, const void* r1, const void* r2,
                                        LONG* context) {
    using F = LONG (*)(DWORD, const void*, const void*, LONG*);
    return real<F>("SCardEstablishContext")(scope, r1, r2, context);
}

RECORDER_API LONG SCardReleaseContext(LONG context) {
    return real<LONG (*)(LONG)>("SCardReleaseContext")(context);
}

RECORDER_API LONG SCardListReaders(LONG context, const char* groups, char* readers, DWORD* length) {
    using F = LONG (*)(LONG, const char*, char*, DWORD*);
    return real<F>("SCardListReaders")(context, groups, readers, length);
}

RECORDER_API LONG SCardGetStatusChange(LONG context, DWORD timeout, void* states, DWORD count) {
    using F = LONG (*)(LONG, DWORD, void*, DWORD);
    return real<F>("SCardGetStatusChange")(context, timeout, states, count);
}

RECORDER_API LONG SCardConnect(LONG context, const char* reader, DWORD share, DWORD protocols,
                               LONG* card, DWORD* active) {
    using F = LONG (*)(LONG, const char*, DWORD, DWORD, LONG*, DWORD*);
    return real<F>("SCardConnect")(context, reader, share, protocols, card, active);
}

RECORDER_API LONG SCardDisconnect(LONG card, DWORD disposition) {
    return real<LONG (*)(LONG, DWORD)>("SCardDisconnect")(card, disposition);
}

RECORDER_API LONG SCardTransmit(LONG card, const IoRequest*, const unsigned char* send,
                                DWORD sendLength, IoRequest* receivePci, unsigned char* receive,
                                DWORD* receiveLength) {
    {
        // Recorded before forwarding, so a command that fails is listed too. The inner block drops
        // the lock before the card exchange, which would otherwise hold up sent() and clear().
        std::lock_guard guard(recorder::lock);
        recorder::units.emplace_back(send, send + sendLength);
    }
    using F = LONG (*)(LONG, const IoRequest*, const unsigned char*, DWORD, IoRequest*,
                       unsigned char*, DWORD*);
    // Here real() returns the address of a data object, not a function. The library gets its own
    // T0 header in place of the caller's, which is ignored.
    static const IoRequest* t0 = real<const IoRequest*>("g_rgSCardT0Pci");
    return real<F>("SCardTransmit")(card, t0, send, sendLength, receivePci, receive, receiveLength);
}
}
