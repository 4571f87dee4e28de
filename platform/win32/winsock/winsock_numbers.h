// Winsock's numbers that both sides of the layer use: the error codes, and the levels, options,
// flags and network events as Windows numbers them (winsock2.h gives them their Windows names;
// the Linux side translates them).
#pragma once

namespace w32::winsock {

constexpr int kSolSocket = 0xFFFF;
constexpr int kIpLevel = 0;  // IPPROTO_IP
constexpr int kBroadcast = 0x0020;
constexpr int kMulticastInterface = 9;
constexpr int kMulticastTtl = 10;
constexpr int kPeek = 0x2;
constexpr long kRead = 0x01;  // FD_READ

}  // namespace w32::winsock

// Error codes (WSAGetLastError).
constexpr int WSAEINTR = 10004;
constexpr int WSAEACCES = 10013;
constexpr int WSAEFAULT = 10014;
constexpr int WSAEINVAL = 10022;
constexpr int WSAEMFILE = 10024;
constexpr int WSAEWOULDBLOCK = 10035;
constexpr int WSAENOTSOCK = 10038;
constexpr int WSAEDESTADDRREQ = 10039;
constexpr int WSAEMSGSIZE = 10040;
constexpr int WSAENOPROTOOPT = 10042;
constexpr int WSAEPROTONOSUPPORT = 10043;
constexpr int WSAESOCKTNOSUPPORT = 10044;
constexpr int WSAEOPNOTSUPP = 10045;
constexpr int WSAEAFNOSUPPORT = 10047;
constexpr int WSAEADDRINUSE = 10048;
constexpr int WSAEADDRNOTAVAIL = 10049;
constexpr int WSAENETDOWN = 10050;
constexpr int WSAENETUNREACH = 10051;
constexpr int WSAECONNRESET = 10054;
constexpr int WSAENOBUFS = 10055;
constexpr int WSAENOTCONN = 10057;
constexpr int WSAECONNREFUSED = 10061;
constexpr int WSAEHOSTUNREACH = 10065;
constexpr int WSAVERNOTSUPPORTED = 10092;
constexpr int WSANOTINITIALISED = 10093;
