// Renewal of the card's DHCP lease: the network interface with the card's address is found
// under the system's interface directory and a DHCP client is run on it, each with an
// argument vector (no shell).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "outside/wlanbook/wlanbook_api.h"

enum class RenewResult {
    Renewed,
    NoInterface,  // no interface has the card's address
    NoClient,     // none of the DHCP clients could be started
    Failed,       // the client ran and reported failure
};

// A DHCP client program (found on PATH) and its renewal options; the interface name follows.
struct DhcpClient {
    std::string program;
    std::vector<std::string> options;
};

// The interface under netRoot (one directory per interface holding its "address") whose
// address is the six bytes; "" when none.
WLANBOOK_API std::string InterfaceWithAddress(const std::filesystem::path& netRoot,
                                              const uint8_t address[6]);

// Runs the first client that can be started on the interface with the address.
WLANBOOK_API RenewResult RenewLease(const std::filesystem::path& netRoot, const uint8_t address[6],
                                    const std::vector<DhcpClient>& clients);

// The card's lease through the system's client; nonzero when renewed.
WLANBOOK_API int RenewIpAddress();
