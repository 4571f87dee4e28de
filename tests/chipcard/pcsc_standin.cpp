/*
 * Plays the PC/SC library from one script shared by the whole process. A test fills in readers,
 * failures and the card's answers through reset() or script(); the exported C functions act on
 * them and write back what they were asked. Establishing, listing, status, connecting and
 * transmitting look for a scripted failure before doing anything else, while releasing and
 * disconnecting only check the handle. Nothing locks the script, so a test should change it only
 * while no call is running.
 */
#include "tests/chipcard/pcsc_standin.h"

#include <algorithm>
#include <cstring>

namespace standin {
namespace {

using DWORD = unsigned long;
using LONG = long;

constexpr LONG kSuccess = 0;
constexpr LONG kInvalidHandle = 0x80100003;
constexpr LONG kInsufficientBuffer = 0x80100008;
constexpr LONG kUnknownReader = 0x80100009;
constexpr LONG kNoReaders = 0x8010002E;
constexpr DWORD kPresent = 0x20;
constexpr DWORD kEmpty = 0x10;
// One fixed value serves every context and another every card, so open ones are counted, not told
// apart.
constexpr long kContext = 0x5C;
constexpr long kCard = 0xCA;

Script& current() {
    static Script s;
    return s;
}

// Sets result only when it returns true; otherwise the caller's variable stays uninitialised and
// must not be read.
bool fails(const char* entry, LONG& result) {
    const auto it = current().failures.find(entry);
    if (it == current().failures.end())
        return false;
    result = it->second;
    return true;
}

}  // namespace

// Assigns into the same object, so references from earlier calls stay valid and see the fresh
// script.
Script& reset() {
    current() = Script{};
    return current();
}

Script& script() {
    return current();
}

}  // namespace standin

using standin::current;
using standin::DWORD;
using standin::LONG;

// Callers pass their own library's structure through the C interface, so the fields here must keep
// its order and sizes.
struct IoRequest {
    unsigned long dwProtocol;
    unsigned long cbPciLength;
};

struct ReaderState {
    const char* szReader;
    void* pvUserData;
    DWORD dwCurrentState;
    DWORD dwEventState;
    DWORD cbAtr;
    unsigned char rgbAtr[33];
};

extern "C" {

// A const object has internal linkage in C++ by default; this extern declaration is what lets the
// library export it.
STANDIN_API extern const IoRequest g_rgSCardT0Pci;
const IoRequest g_rgSCardT0Pci = {1, sizeof(IoRequest)};

STANDIN_API LONG SCardEstablishContext(DWORD, const void*, const void*, long* context) {
    LONG r;
    if (standin::fails("SCardEstablishContext", r))
        return r;
    *context = standin::kContext;
    ++current().openContexts;
    return standin::kSuccess;
}

STANDIN_API LONG SCardReleaseContext(long context) {
    if (context != standin::kContext)
        return standin::kInvalidHandle;
    --current().openContexts;
    return standin::kSuccess;
}

STANDIN_API LONG SCardListReaders(long, const char*, char* readers, DWORD* length) {
    LONG r;
    if (standin::fails("SCardListReaders", r))
        return r;
    if (current().readers.empty())
        return standin::kNoReaders;
    // Each name ends in a zero byte and one more ends the list: readers "A" and "B" take 5 bytes.
    std::string list;
    for (const auto& reader : current().readers)
        list += reader.name + '\0';
    list += '\0';
    // A null buffer asks for the size. With listSize at 3 for a 5-byte list, a caller that then
    // offers 3 bytes is refused below, as if the list had grown between the calls.
    if (!readers) {
        *length = current().listSize.value_or(list.size());
        return standin::kSuccess;
    }
    if (*length < list.size())
        return standin::kInsufficientBuffer;
    std::memcpy(readers, list.data(), list.size());
    *length = list.size();
    return standin::kSuccess;
}

STANDIN_API LONG SCardGetStatusChange(long, DWORD, ReaderState* states, DWORD count) {
    LONG r;
    if (standin::fails("SCardGetStatusChange", r))
        return r;
    // Noted before the names are looked up, so the count stands even when a reader is unknown.
    current().statusCount = count;
    for (DWORD i = 0; i < count; ++i) {
        const auto& readers = current().readers;
        const auto it = std::find_if(readers.begin(), readers.end(), [&](const auto& reader) {
            return reader.name == states[i].szReader;
        });
        if (it == readers.end())
            return standin::kUnknownReader;
        states[i].dwEventState = it->card ? standin::kPresent : standin::kEmpty;
    }
    return standin::kSuccess;
}

STANDIN_API LONG SCardConnect(long, const char* reader, DWORD, DWORD, long* card, DWORD* protocol) {
    LONG r;
    if (standin::fails("SCardConnect", r))
        return r;
    current().connectedReader = reader;
    ++current().connectedCards;
    *card = standin::kCard;
    *protocol = 1;
    return standin::kSuccess;
}

STANDIN_API LONG SCardDisconnect(long card, DWORD) {
    if (card != standin::kCard)
        return standin::kInvalidHandle;
    --current().connectedCards;
    return standin::kSuccess;
}

#ifndef STANDIN_WITHOUT_TRANSMIT
STANDIN_API LONG SCardTransmit(long card, const IoRequest* sendPci, const unsigned char* send,
                               DWORD sendLength, IoRequest*, unsigned char* receive,
                               DWORD* receiveLength) {
    LONG r;
    if (standin::fails("SCardTransmit", r))
        return r;
    if (card != standin::kCard)
        return standin::kInvalidHandle;
    // Compares the address, not the contents, and once false stays false until the script is
    // reset.
    current().everySendWithT0Pci &= sendPci == &g_rgSCardT0Pci;
    const standin::Bytes sent(send, send + sendLength);
    current().sent.push_back(sent);
    current().rooms.push_back(*receiveLength);
    // The unit is already recorded and the card has run when the room is checked, so a refused
    // answer still counts as sent.
    const standin::Bytes answer = current().card(sent);
    if (answer.size() > *receiveLength)
        return standin::kInsufficientBuffer;
    std::copy(answer.begin(), answer.end(), receive);
    *receiveLength = answer.size();
    return standin::kSuccess;
}
#endif
}
