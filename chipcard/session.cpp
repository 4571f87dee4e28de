#include "chipcard/session.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "chipcard/card_commands.h"
#include "chipcard/pcsc.h"
#include "chipcard/session_state.h"
#include "outside/devlink/kran_comm.h"
#include "platform/win32/kernel/last_error.h"

int32_t SC_Mode = SC_MODE_NONE;
int32_t SCI_Type = SCI_TYPE_ISO;
char* pSmartCardReader = nullptr;
int32_t SC_PinStatus = 1;
int32_t SC_PinEnabled = 0;

namespace chipcard {

Session session;

namespace {

using namespace pcsc;

constexpr size_t kReadersAtMost = 10;
constexpr DWORD kListSizeWhenUnknown = 10;

// The reader names of a multi-string list (each name ends with a NUL, an empty name ends the
// list), never reading past the buffer.
std::vector<const char*> namesOf(const std::vector<char>& list) {
    std::vector<const char*> names;
    for (size_t at = 0; at < list.size() && list[at] != '\0';) {
        const char* name = list.data() + at;
        const size_t length = strnlen(name, list.size() - at);
        if (at + length == list.size())
            break;  // a name the buffer cuts off
        names.push_back(name);
        at += length + 1;
    }
    return names;
}

// Gives up what a PC/SC session holds: the card handle and the context.
void releasePcsc() {
    const EntryPoints* e = session.pcsc;
    if (!e)
        return;
    if (session.card)
        e->SCardDisconnect(session.card, SCARD_LEAVE_CARD);
    if (session.context)
        e->SCardReleaseContext(session.context);
    session.card = 0;
    session.context = 0;
}

// The PC/SC half of an open: true when a card in a reader is connected.
bool openPcsc(const EntryPoints& e) {
    SC_Mode = SC_MODE_PCSC;
    if (e.SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &session.context) !=
        SCARD_S_SUCCESS) {
        session.context = 0;
        return false;
    }
    session.chosen = {};
    session.chosenName.clear();

    DWORD size = 0;
    if (e.SCardListReaders(session.context, nullptr, nullptr, &size) != SCARD_S_SUCCESS ||
        size == 0)
        size = kListSizeWhenUnknown;
    // Two NULs beyond the room given end the list whatever the library writes.
    std::vector<char> list;
    try {
        if (size > list.max_size() - 2)
            throw std::bad_alloc();
        list.assign(size + 2, '\0');
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_OUTOFMEMORY);
        return false;
    }
    DWORD room = size;
    if (e.SCardListReaders(session.context, nullptr, list.data(), &room) != SCARD_S_SUCCESS)
        std::fill(list.begin(), list.end(), '\0');

    std::vector<const char*> names = namesOf(list);
    if (names.size() > kReadersAtMost)
        names.resize(kReadersAtMost);
    std::vector<SCARD_READERSTATE> states(names.size());
    for (size_t i = 0; i < names.size(); ++i)
        states[i].szReader = names[i];
    if (!states.empty() && e.SCardGetStatusChange(session.context, INFINITE, states.data(),
                                                  states.size()) != SCARD_S_SUCCESS)
        states.clear();
    // The last reader in list order that holds a card wins.
    for (const SCARD_READERSTATE& s : states) {
        if (!(s.dwEventState & SCARD_STATE_PRESENT))
            continue;
        session.chosen = s;
        session.chosenName = s.szReader;
    }
    if (session.chosenName.empty())
        return false;
    session.chosen.szReader = session.chosenName.c_str();
    pSmartCardReader = session.chosenName.data();
    DWORD protocol = 0;
    if (e.SCardConnect(session.context, session.chosenName.c_str(), SCARD_SHARE_SHARED,
                       SCARD_PROTOCOL_T0_OR_T1, &session.card, &protocol) != SCARD_S_SUCCESS) {
        session.card = 0;
        return false;
    }
    return true;
}

// A GSM SIM is a card that accepts the GSM selection of DF_GSM; any other card is an ISO card.
void recognise() {
    SCI_CHVINFO info{};
    if (SCI_GetChvInfo(&info) == 0) {
        SCI_Type = SCI_TYPE_GSM;
        SC_PinEnabled = info.PinEnabled;
    } else {
        SCI_Type = SCI_TYPE_ISO;
    }
}

}  // namespace
}  // namespace chipcard

using chipcard::session;

int SCI_OpenSession() {
    // An open without a close gives up what the earlier session held before starting anew.
    chipcard::releasePcsc();
    session.pcsc = chipcard::pcsc::bind();
    if (session.pcsc && chipcard::openPcsc(*session.pcsc)) {
        chipcard::recognise();
        return 1;
    }
    // The PC/SC path is given up quietly, and what it held with it.
    chipcard::releasePcsc();
    pSmartCardReader = nullptr;
    if (!CommG.SmartCardReset()) {
        SC_Mode = SC_MODE_NONE;
        return 0;
    }
    SC_Mode = SC_MODE_DEVICE;
    chipcard::recognise();
    return 1;
}

int SCI_CloseSession() {
    if (SC_Mode != SC_MODE_PCSC)
        return CommG.SmartCardPowerOff();
    // The mode is the callers' to read; written to PC/SC before any binding, no context is held.
    if (!session.pcsc) {
        SetLastError(SCERR_NO_CONTEXT);
        return 0;
    }
    const chipcard::pcsc::EntryPoints& e = *session.pcsc;
    e.SCardDisconnect(session.card, chipcard::pcsc::SCARD_LEAVE_CARD);
    session.card = 0;
    if (!session.context) {
        SetLastError(SCERR_NO_CONTEXT);
        return 0;
    }
    pSmartCardReader = nullptr;
    e.SCardReleaseContext(session.context);
    session.context = 0;
    return 1;
}

long SCI_Transmit(unsigned char* command, unsigned long commandLength, unsigned char* answer,
                  unsigned long* answerLength) {
    if (SC_Mode == SC_MODE_PCSC) {
        if (!session.pcsc)
            return chipcard::pcsc::SCARD_E_NO_SERVICE;
        const chipcard::pcsc::EntryPoints& e = *session.pcsc;
        // A command with neither data nor expected data goes as its four header bytes.
        unsigned long sendLength = commandLength;
        if (command && answerLength && commandLength >= 5 && command[4] == 0 && *answerLength == 2)
            sendLength = 4;
        return e.SCardTransmit(session.card, e.g_rgSCardT0Pci, command, sendLength, nullptr, answer,
                               answerLength);
    }
    if (!answerLength || commandLength > INT32_MAX)
        return 1;
    int length = static_cast<int>(std::min<unsigned long>(*answerLength, INT32_MAX));
    const int sent =
        CommG.SmartCardTransmit(command, static_cast<int>(commandLength), answer, &length);
    if (!sent)
        return 1;
    *answerLength = static_cast<unsigned long>(length);
    return 0;
}
