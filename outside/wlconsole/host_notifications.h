// The control application's notifications to its modules: window message codes published on
// the message bus (topic kHostTopic) with their two parameters. The host sends them; the
// modules' pages act on them.
#pragma once

#include <cstdint>

constexpr const char* kHostTopic = "wlconsole";
// The message names the modules subscribe to: the status module, and the settings module's
// Personal Keys page.
constexpr const char* kStatusModuleMessage = "Status Module";
constexpr const char* kKeyPageMessage = "Key edit dialog";

enum HostNotification : uint32_t {
    HN_ADVANCED_INFO = 0x1401,     // the modules may show their advanced information
    HN_CARD_NOT_FOUND = 0x1402,    // no card answers
    HN_MODE_CHANGED = 0x1408,      // the card's network kind changed
    HN_SETTINGS_CHANGED = 0x140B,  // the global settings were changed
    HN_JOINED = 0x1413,            // the card joined a network
    HN_JOIN_FAILED = 0x1414,
    HN_STARTED = 0x1416,  // the card started an ad hoc network of its own
    HN_START_FAILED = 0x1417,
    HN_CARD_FOUND = 0x141A,
    HN_SCAN_CHANGED = 0x141E,        // the networks in range changed
    HN_WEP_REFUSED = 0x141F,         // authentication failed: the WEP keys are not valid
    HN_ROAMING = 0x1420,             // roaming to another access point
    HN_LEFT = 0x1421,                // the card left the network
    HN_SMART_CARD_OPENED = 0x4405,   // wParam profiles, lParam WEP keys read from the card
    HN_SMART_CARD_CHANGED = 0x4406,  // the card's data changed: the pages read it again
    HN_SMART_CARD_CLOSED = 0x4407,   // the card's data was put away
    HN_TCPIP_UPDATED = 0x4408,
};
