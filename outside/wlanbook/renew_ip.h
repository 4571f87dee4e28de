// Renewal of the card's DHCP lease: the network interface with the card's address is found
// under the system's interface directory and a DHCP client is run on it, each with an
// argument vector (no shell).
#pragma once

#include <cstdint>
#include <filesystem>
#include <future>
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

// RenewLease on a thread of its own, so that the caller never waits for the client; the
// outcome is logged (a missing client as such, with the clients tried) and the future gives it.
WLANBOOK_API std::future<RenewResult> StartLeaseRenewal(std::filesystem::path netRoot,
                                                        const uint8_t address[6],
                                                        std::vector<DhcpClient> clients);

// Starts the renewal of the card's lease through the system's client and returns at once
// (the settings page calls it on the window thread); nonzero when it started.
WLANBOOK_API int RenewIpAddress();
