/*
 * Loads the smart card client library at run time and hands out one shared table of its entry
 * points. The table is built in a local copy and published only when complete, so a failed bind
 * leaves it untouched and the next call tries again.
 */
#include "chipcard/pcsc.h"

#include "platform/win32/kernel/modules.h"

namespace chipcard::pcsc {
namespace {

template <typename T>
bool resolve(HMODULE library, const char* name, T& to) {
    // T is deduced from the field, so one cast serves both the functions and the data pointer
    // g_rgSCardT0Pci; nothing checks that name and type match.
    to = reinterpret_cast<T>(GetProcAddress(library, name));
    return to != nullptr;
}

}  // namespace

const EntryPoints* bind() {
    static EntryPoints bound;
    static bool resolved = false;
    if (resolved)
        return &bound;
    HMODULE library = LoadLibraryA("winscard.dll");
    if (!library)
        return nullptr;
    EntryPoints e{};
    // The platform finds the 8-bit text forms ("...A") under the library's own names.
    const bool all = resolve(library, "SCardListReadersA", e.SCardListReaders) &&
                     resolve(library, "SCardConnectA", e.SCardConnect) &&
                     resolve(library, "SCardDisconnect", e.SCardDisconnect) &&
                     resolve(library, "SCardEstablishContext", e.SCardEstablishContext) &&
                     resolve(library, "SCardReleaseContext", e.SCardReleaseContext) &&
                     resolve(library, "SCardGetStatusChangeA", e.SCardGetStatusChange) &&
                     resolve(library, "SCardTransmit", e.SCardTransmit) &&
                     resolve(library, "g_rgSCardT0Pci", e.g_rgSCardT0Pci);
    if (!all) {
        FreeLibrary(library);
        return nullptr;
    }
    bound = e;
    resolved = true;
    return &bound;
}

}  // namespace chipcard::pcsc
