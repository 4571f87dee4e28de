// The PC/SC resource manager as chipcard binds it at run time: the client library's entry
// points by their names and types (pcsc-lite: no A suffix, DWORD and LONG of the platform's
// long), resolved from the library the platform loads for "winscard.dll".
#pragma once

#include <cstdint>

namespace chipcard::pcsc {

using DWORD = unsigned long;
using LONG = long;
using SCARDCONTEXT = LONG;
using SCARDHANDLE = LONG;

constexpr LONG SCARD_S_SUCCESS = 0;
constexpr LONG SCARD_E_NO_SERVICE = 0x8010001D;
constexpr DWORD SCARD_SCOPE_USER = 0;
constexpr DWORD SCARD_SHARE_SHARED = 2;
constexpr DWORD SCARD_PROTOCOL_T0_OR_T1 = 3;
constexpr DWORD SCARD_LEAVE_CARD = 0;
constexpr DWORD SCARD_STATE_UNAWARE = 0;
constexpr DWORD SCARD_STATE_PRESENT = 0x20;
constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr int MAX_ATR_SIZE = 33;

struct SCARD_IO_REQUEST {
    unsigned long dwProtocol;
    unsigned long cbPciLength;
};

// The reader-state record of the client library.
struct SCARD_READERSTATE {
    const char* szReader;
    void* pvUserData;
    DWORD dwCurrentState;
    DWORD dwEventState;
    DWORD cbAtr;
    unsigned char rgbAtr[MAX_ATR_SIZE];
};

using EstablishContext = LONG (*)(DWORD scope, const void* reserved1, const void* reserved2,
                                  SCARDCONTEXT* context);
using ReleaseContext = LONG (*)(SCARDCONTEXT context);
using ListReaders = LONG (*)(SCARDCONTEXT context, const char* groups, char* readers,
                             DWORD* length);
using GetStatusChange = LONG (*)(SCARDCONTEXT context, DWORD timeout, SCARD_READERSTATE* states,
                                 DWORD count);
using Connect = LONG (*)(SCARDCONTEXT context, const char* reader, DWORD shareMode,
                         DWORD preferredProtocols, SCARDHANDLE* card, DWORD* activeProtocol);
using Disconnect = LONG (*)(SCARDHANDLE card, DWORD disposition);
using Transmit = LONG (*)(SCARDHANDLE card, const SCARD_IO_REQUEST* sendPci,
                          const unsigned char* send, DWORD sendLength, SCARD_IO_REQUEST* receivePci,
                          unsigned char* receive, DWORD* receiveLength);

// The eight entry points, all resolved.
struct EntryPoints {
    ListReaders SCardListReaders;
    Connect SCardConnect;
    Disconnect SCardDisconnect;
    EstablishContext SCardEstablishContext;
    ReleaseContext SCardReleaseContext;
    GetStatusChange SCardGetStatusChange;
    Transmit SCardTransmit;
    const SCARD_IO_REQUEST* g_rgSCardT0Pci;
};

// The bound entry points; null when the library is missing or lacks one of them (then it is
// freed again). Once bound, the library stays loaded and later calls answer the same.
const EntryPoints* bind();

}  // namespace chipcard::pcsc
