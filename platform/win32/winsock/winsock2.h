// Winsock 2 for the user-mode code: Windows' names, numbers and results over Linux sockets.
//
// The BSD calls keep their names as C++ functions of this layer, so they never stand in for the
// C library's own; code that includes this header does not include the system's socket headers.
// Levels and options are Windows' numbers, translated to Linux's; an unknown one is refused
// (WSAEINVAL for a level, WSAENOPROTOOPT for an option) rather than passed through. Network
// events are served for read readiness (FD_READ): the event selected with WSAEventSelect is set
// when a datagram can be read and then not again until a receive re-enables it, and the kernel
// family's waits watch the socket while they wait on the event. Sockets are numbers of the
// layer's handle table, so a closed socket is never another one.
#pragma once

#include "platform/win32/win32_types.h"
#include "platform/win32/winsock/winsock_numbers.h"

using SOCKET = UINT_PTR;
using USHORT = unsigned short;
using WSAEVENT = HANDLE;

constexpr SOCKET INVALID_SOCKET = ~SOCKET(0);
constexpr int SOCKET_ERROR = -1;

constexpr int AF_INET = 2;
constexpr int SOCK_STREAM = 1;
constexpr int SOCK_DGRAM = 2;
constexpr int IPPROTO_IP = 0;
constexpr int IPPROTO_TCP = 6;
constexpr int IPPROTO_UDP = 17;

constexpr int SOL_SOCKET = w32::winsock::kSolSocket;
constexpr int SO_BROADCAST = w32::winsock::kBroadcast;
constexpr int IP_MULTICAST_IF = w32::winsock::kMulticastInterface;
constexpr int IP_MULTICAST_TTL = w32::winsock::kMulticastTtl;

constexpr int MSG_PEEK = w32::winsock::kPeek;

constexpr ULONG INADDR_ANY = 0x00000000;
constexpr ULONG INADDR_BROADCAST = 0xFFFFFFFF;

constexpr long FD_READ = w32::winsock::kRead;
constexpr int FD_READ_BIT = 0;
constexpr int FD_MAX_EVENTS = 10;

struct in_addr {
    union {
        struct {
            unsigned char s_b1, s_b2, s_b3, s_b4;
        } S_un_b;
        ULONG S_addr;
    } S_un;
};
#define s_addr S_un.S_addr

struct sockaddr {
    USHORT sa_family;
    char sa_data[14];
};

struct sockaddr_in {
    short sin_family;
    USHORT sin_port;
    in_addr sin_addr;
    char sin_zero[8];
};
static_assert(sizeof(sockaddr_in) == 16 && sizeof(sockaddr) == 16);

constexpr int WSADESCRIPTION_LEN = 256;
constexpr int WSASYS_STATUS_LEN = 128;

struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
    char szDescription[WSADESCRIPTION_LEN + 1];
    char szSystemStatus[WSASYS_STATUS_LEN + 1];
    unsigned short iMaxSockets;
    unsigned short iMaxUdpDg;
    char* lpVendorInfo;
};
using LPWSADATA = WSADATA*;

struct WSANETWORKEVENTS {
    long lNetworkEvents;
    int iErrorCode[FD_MAX_EVENTS];
};
using LPWSANETWORKEVENTS = WSANETWORKEVENTS*;

constexpr WORD MAKEWORD(BYTE low, BYTE high) {
    return WORD(low | high << 8);
}

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
inline USHORT htons(USHORT value) {
    return __builtin_bswap16(value);
}
inline USHORT ntohs(USHORT value) {
    return __builtin_bswap16(value);
}
inline ULONG htonl(ULONG value) {
    return __builtin_bswap32(value);
}
inline ULONG ntohl(ULONG value) {
    return __builtin_bswap32(value);
}

// Versions 1.1 to 2.2 are served; the answer names the lower of the one asked for and 2.2.
// Every other call fails with WSANOTINITIALISED until WSAStartup succeeded.
extern "C" W32API int WSAStartup(WORD version, LPWSADATA data);
extern "C" W32API int WSACleanup();
extern "C" W32API int WSAGetLastError();
extern "C" W32API void WSASetLastError(int error);

// AF_INET only; SOCK_DGRAM or SOCK_STREAM.
W32API SOCKET socket(int family, int type, int protocol);
W32API int bind(SOCKET s, const sockaddr* address, int length);
W32API int getsockname(SOCKET s, sockaddr* address, int* length);
W32API int setsockopt(SOCKET s, int level, int option, const char* value, int length);
// A datagram longer than the buffer fails with WSAEMSGSIZE (the buffer holds its start).
W32API int sendto(SOCKET s, const char* data, int length, int flags, const sockaddr* to,
                  int to_length);
W32API int recvfrom(SOCKET s, char* buffer, int length, int flags, sockaddr* from,
                    int* from_length);
W32API int closesocket(SOCKET s);

// A manual-reset event of the kernel family.
extern "C" W32API WSAEVENT WSACreateEvent();
extern "C" W32API BOOL WSACloseEvent(WSAEVENT event);
// FD_READ, or 0 to end the selection; the socket becomes non-blocking, as on Windows.
extern "C" W32API int WSAEventSelect(SOCKET s, WSAEVENT event, long network_events);
// The network events recorded since the last call, which are then cleared; the event, when
// given, is reset.
extern "C" W32API int WSAEnumNetworkEvents(SOCKET s, WSAEVENT event,
                                           LPWSANETWORKEVENTS network_events);
