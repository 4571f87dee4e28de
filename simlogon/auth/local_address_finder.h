// The IPv4 address that the system has given to the wireless adapter, which is recognised by
// its hardware address (CommG.CardAddress). A zero address counts as not found, and an all-zero
// card address (no card) matches no interface. A finder is made for each lookup.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/win32/win32_types.h"
#include "simlogon/auth/os_family.h"

class CLocalAddressFinder {
  public:
    virtual ~CLocalAddressFinder() = default;
    // Writes the address (network order) and gives 0; or ERROR_NOT_FOUND (1168), or
    // ERROR_NOT_SUPPORTED (50) when a needed library or function is missing, or the error of an
    // IP helper call.
    virtual DWORD Find(uint32_t* address) = 0;
};

// Windows 95: the adapter's static address in its TCP/IP settings, or the DHCP client's record
// for its hardware address.
class CRegistryAddressFinder : public CLocalAddressFinder {
  public:
    DWORD Find(uint32_t* address) override;
};

// Every other family: the interface table and the address table of the IP helper library,
// bound at run time.
class CIpHelperAddressFinder : public CLocalAddressFinder {
  public:
    DWORD Find(uint32_t* address) override;
};

// An all-zero card address: no card, which no interface or record stands for.
bool IsNoCard(const uint8_t* cardAddress);

// The finder for the family: the registry for Windows 95, the IP helper for any other.
std::unique_ptr<CLocalAddressFinder> MakeLocalAddressFinder(OsFamily family);
