#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "outside/corekit/registry_areas.h"
#include "outside/devlink/kran_comm.h"
#include "simlogon/auth/local_address_finder.h"

namespace {

constexpr size_t kHardwareAddressBytes = 6;
constexpr DWORD kAddressTextBytes = 256;
constexpr DWORD kDhcpValueBytes = 255;
constexpr int kDhcpRecords = 99;
constexpr char kNoAddress[] = "0.0.0.0";

// Reads a value of at most room bytes into data (zeroed first); the bytes read, or 0.
DWORD ReadValue(HKEY key, const char* name, BYTE* data, DWORD room) {
    std::memset(data, 0, room);
    DWORD size = room;
    // A value larger than room makes the query fail, so it counts as unread and is not cut short.
    return RegQueryValueExA(key, name, nullptr, nullptr, data, &size) == ERROR_SUCCESS ? size : 0;
}

// The DHCP client's address for the hardware address, as dotted text; false when no record
// names it.
bool FindDhcpAddress(const uint8_t* hardware, char* text, size_t room) {
    // Records DhcpInfo00 to DhcpInfo98 are tried, and a missing number is skipped because later
    // ones may still exist.
    for (int i = 0; i < kDhcpRecords; ++i) {
        char path[64];
        std::snprintf(path, sizeof(path),
                      "System\\CurrentControlSet\\Services\\VxD\\DHCP\\DhcpInfo%02d", i);
        HKEY key = nullptr;
        if (RegOpenKeyA(HKEY_LOCAL_MACHINE, path, &key) != ERROR_SUCCESS)
            continue;
        BYTE value[kDhcpValueBytes];
        // A value shorter than six bytes cannot match, even if the zeros behind it would agree
        // with the card's last bytes.
        const bool matches =
            ReadValue(key, "HardwareAddress", value, sizeof(value)) >= kHardwareAddressBytes &&
            std::memcmp(value, hardware, kHardwareAddressBytes) == 0;
        if (matches) {
            ReadValue(key, "DHCPIPAddress", value, sizeof(value));
            std::snprintf(text, room, "%d.%d.%d.%d", value[0], value[1], value[2], value[3]);
        }
        RegCloseKey(key);
        if (matches)
            return true;
    }
    return false;
}

// The parts before each of the first three dots and the rest, each a decimal number kept in
// one byte.
uint32_t ParseDotted(const char* text) {
    uint8_t octets[4] = {};
    const char* part = text;
    for (int i = 0; i < 4 && part; ++i) {
        octets[i] = static_cast<uint8_t>(std::atoi(part));
        part = i < 3 ? std::strchr(part, '.') : nullptr;
        if (part)
            ++part;
    }
    uint32_t address;
    // Copying the octets in text order gives network order on any host.
    std::memcpy(&address, octets, sizeof(address));
    return address;
}

}  // namespace

DWORD CRegistryAddressFinder::Find(uint32_t* address) {
    uint8_t hardware[kHardwareAddressBytes];
    std::memcpy(hardware, CommG.CardAddress, sizeof(hardware));

    char text[kAddressTextBytes];
    // This start value makes a missing settings key end as ERROR_NOT_FOUND.
    std::strcpy(text, kNoAddress);
    char settings[TcpipSettingsKeyChars];
    HKEY key = nullptr;
    if (GetHeronTCPIPSettingRegDir95(settings) &&
        RegOpenKeyA(HKEY_LOCAL_MACHINE, settings, &key) == ERROR_SUCCESS) {
        const bool read =
            ReadValue(key, "IPAddress", reinterpret_cast<BYTE*>(text), sizeof(text) - 1) > 0;
        RegCloseKey(key);
        // The DHCP records are searched only when the static value was read but holds no address.
        // The search's result needs no check, because a miss leaves the text as it was, which
        // parses to zero.
        if (!read)
            std::strcpy(text, kNoAddress);
        else if ((!text[0] || std::strcmp(text, kNoAddress) == 0) && !IsNoCard(hardware))
            FindDhcpAddress(hardware, text, sizeof(text));
    }

    const uint32_t found = ParseDotted(text);
    if (found == 0)
        return ERROR_NOT_FOUND;
    *address = found;
    return ERROR_SUCCESS;
}
