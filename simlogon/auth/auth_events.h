// The events the SIM logon posts to the caller's window: WM_AUTH_EVENT with the event code as
// wParam and a value as lParam.
#pragma once

#include <cstdint>

constexpr uint32_t WM_AUTH_EVENT = 0x8400;  // WM_APP + 0x400

enum AuthEvent : uint32_t {
    AUTHEV_AGENT_FOUND = 1,
    AUTHEV_AUTH_STARTED = 2,
    AUTHEV_CONNECTED = 3,
    AUTHEV_DISCONNECTING = 4,
    AUTHEV_DISCONNECTED = 5,
    AUTHEV_CANCELLED = 6,
    AUTHEV_FAILED = 7,
    AUTHEV_PROGRESS = 8,
    AUTHEV_REAUTH_QUERY = 9,
    AUTHEV_EXPIRED = 10,
    AUTHEV_NO_AGENT = 11,
    AUTHEV_NO_VERSION = 12,
    AUTHEV_ADDRESS_CHANGED = 13,
};

// Values of AUTHEV_FAILED besides the number of an agent's failure text.
enum AuthFailure : uint32_t {
    AUTHFAIL_AUTH = 0,
    AUTHFAIL_SIM = 2048,
    AUTHFAIL_NO_ANSWER = 2049,
};

// Whether posting the event clears the cancel-requested flag.
constexpr bool ClearsCancelRequest(AuthEvent event) {
    switch (event) {
        case AUTHEV_CONNECTED:
        case AUTHEV_DISCONNECTING:
        case AUTHEV_DISCONNECTED:
        case AUTHEV_CANCELLED:
        case AUTHEV_FAILED:
        case AUTHEV_REAUTH_QUERY:
        case AUTHEV_EXPIRED:
        case AUTHEV_NO_VERSION:
        case AUTHEV_ADDRESS_CHANGED:
            return true;
        default:
            return false;
    }
}
