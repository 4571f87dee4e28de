/*
 * Gives the Winsock names their bodies. The socket calls hand their arguments on to w32::sock,
 * whose results and last errors are Windows' already, while creating and closing events goes to
 * the kernel family. WSAStartup and WSAEnumNetworkEvents do more: they fill in the caller's
 * structure once the layer below has succeeded.
 */
#include <cstring>

#include "platform/win32/kernel/last_error.h"
#include "platform/win32/kernel/sync.h"
#include "platform/win32/winsock/socket_calls.h"
#include "platform/win32/winsock/winsock2.h"

using namespace w32;

int WSAStartup(WORD version, LPWSADATA data) {
    // Refused before Startup raises the count, so this failure needs no WSACleanup. Errors are
    // returned here and not left as the last error.
    if (!data)
        return WSAEFAULT;
    WORD served = 0;
    if (int error = sock::Startup(version, &served))
        return error;
    std::memset(data, 0, sizeof *data);
    data->wVersion = served;
    data->wHighVersion = MAKEWORD(2, 2);
    std::strcpy(data->szDescription, "W36x sockets over Linux");
    std::strcpy(data->szSystemStatus, "Running");
    return 0;
}

int WSACleanup() {
    return sock::Cleanup();
}

int WSAGetLastError() {
    // Socket errors share the slot of GetLastError, so another call that sets it in between
    // replaces them.
    return int(GetLastError());
}

void WSASetLastError(int error) {
    SetLastError(DWORD(error));
}

SOCKET socket(int family, int type, int protocol) {
    return sock::Open(family, type, protocol);
}

int bind(SOCKET s, const sockaddr* address, int length) {
    return sock::Bind(s, address, length);
}

int getsockname(SOCKET s, sockaddr* address, int* length) {
    return sock::LocalName(s, address, length);
}

int setsockopt(SOCKET s, int level, int option, const char* value, int length) {
    return sock::SetOption(s, level, option, value, length);
}

int sendto(SOCKET s, const char* data, int length, int flags, const sockaddr* to, int to_length) {
    return sock::SendTo(s, data, length, flags, to, to_length);
}

int recvfrom(SOCKET s, char* buffer, int length, int flags, sockaddr* from, int* from_length) {
    return sock::ReceiveFrom(s, buffer, length, flags, from, from_length);
}

int closesocket(SOCKET s) {
    return sock::Close(s);
}

WSAEVENT WSACreateEvent() {
    return CreateEventA(nullptr, TRUE, FALSE, nullptr);
}

BOOL WSACloseEvent(WSAEVENT event) {
    return CloseHandle(event);
}

int WSAEventSelect(SOCKET s, WSAEVENT event, long network_events) {
    return sock::EventSelect(s, event, network_events);
}

int WSAEnumNetworkEvents(SOCKET s, WSAEVENT event, LPWSANETWORKEVENTS network_events) {
    // Tested before the call below, which clears the recorded events as it reports them. The
    // iErrorCode entries are left at 0.
    if (!network_events) {
        SetLastError(WSAEFAULT);
        return SOCKET_ERROR;
    }
    long recorded = 0;
    if (sock::EnumNetworkEvents(s, event, &recorded) == SOCKET_ERROR)
        return SOCKET_ERROR;
    std::memset(network_events, 0, sizeof *network_events);
    network_events->lNetworkEvents = recorded;
    return 0;
}
