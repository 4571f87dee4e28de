/*
 * Finds the wireless adapter's IPv4 address by joining two IP helper tables. The interface table
 * turns the card's hardware address into an interface index, and the address table turns that
 * index into an address. Both functions are looked up by name in a library that stays loaded only
 * for the length of one Find.
 */
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>
#include <vector>

#include "outside/devlink/kran_comm.h"
#include "platform/win32/windows.h"
#include "simlogon/auth/local_address_finder.h"

namespace {

using GetIfTableFunction = DWORD (*)(PMIB_IFTABLE table, PULONG size, BOOL sorted);
using GetIpAddrTableFunction = DWORD (*)(PMIB_IPADDRTABLE table, PULONG size, BOOL sorted);

constexpr size_t kHardwareAddressBytes = 6;
constexpr ULONG kFirstInterfaceTableBytes = 864;
constexpr ULONG kFirstAddressTableBytes = 28;

// The rows a table claims, as far as its buffer holds them.
template <typename Table>
DWORD RowsIn(const std::vector<uint8_t>& buffer) {
    const Table& table = *reinterpret_cast<const Table*>(buffer.data());
    // The count field comes before the rows and is taken off first: with the Windows layout of a
    // 4-byte count and 24-byte address rows, a 28-byte buffer has room for one row.
    const size_t room = (buffer.size() - offsetof(Table, table)) / sizeof(table.table[0]);
    return static_cast<DWORD>(std::min<size_t>(table.dwNumEntries, room));
}

// Calls a table function with a buffer of first bytes, and once more with the size it names
// when that is too small.
template <typename Table, typename Function>
DWORD ReadTable(Function function, ULONG first, std::vector<uint8_t>& buffer) {
    ULONG size = first;
    // Zeroing makes the row count read as 0 if the function writes nothing.
    buffer.assign(size, 0);
    DWORD error = function(reinterpret_cast<Table*>(buffer.data()), &size, FALSE);
    // The failed call has put the needed size in size. There is only one retry, so a table that
    // grows again in between gives ERROR_INSUFFICIENT_BUFFER to the caller.
    if (error == ERROR_INSUFFICIENT_BUFFER) {
        buffer.assign(size, 0);
        error = function(reinterpret_cast<Table*>(buffer.data()), &size, FALSE);
    }
    return error;
}

// The index of the first interface with the card's 6-byte hardware address.
std::optional<DWORD> CardInterface(const std::vector<uint8_t>& buffer, const uint8_t* card) {
    if (IsNoCard(card))
        return std::nullopt;
    const auto& table = *reinterpret_cast<const MIB_IFTABLE*>(buffer.data());
    for (DWORD i = 0; i < RowsIn<MIB_IFTABLE>(buffer); ++i) {
        const MIB_IFROW& row = table.table[i];
        // The length is checked as well, because an address of another length could share the
        // first six bytes.
        if (row.dwPhysAddrLen == kHardwareAddressBytes &&
            std::memcmp(row.bPhysAddr, card, kHardwareAddressBytes) == 0)
            return row.dwIndex;
    }
    return std::nullopt;
}

DWORD FindWith(HMODULE library, uint32_t* address) {
    const auto getIfTable =
        reinterpret_cast<GetIfTableFunction>(GetProcAddress(library, "GetIfTable"));
    if (!getIfTable)
        return ERROR_NOT_SUPPORTED;
    std::vector<uint8_t> interfaces;
    if (const DWORD error =
            ReadTable<MIB_IFTABLE>(getIfTable, kFirstInterfaceTableBytes, interfaces))
        return error;
    const std::optional<DWORD> index = CardInterface(interfaces, CommG.CardAddress);
    // This is settled before the second function is looked up, so a missing card gives
    // ERROR_NOT_FOUND even where GetIpAddrTable does not exist.
    if (!index)
        return ERROR_NOT_FOUND;

    const auto getIpAddrTable =
        reinterpret_cast<GetIpAddrTableFunction>(GetProcAddress(library, "GetIpAddrTable"));
    if (!getIpAddrTable)
        return ERROR_NOT_SUPPORTED;
    std::vector<uint8_t> addresses;
    if (const DWORD error =
            ReadTable<MIB_IPADDRTABLE>(getIpAddrTable, kFirstAddressTableBytes, addresses))
        return error;
    const auto& table = *reinterpret_cast<const MIB_IPADDRTABLE*>(addresses.data());
    for (DWORD i = 0; i < RowsIn<MIB_IPADDRTABLE>(addresses); ++i) {
        if (table.table[i].dwIndex != *index)
            continue;
        // The first row of the interface decides: a zero address there ends the search, even if a
        // later row has the same index.
        if (table.table[i].dwAddr == 0)
            return ERROR_NOT_FOUND;
        *address = table.table[i].dwAddr;
        return ERROR_SUCCESS;
    }
    return ERROR_NOT_FOUND;
}

}  // namespace

DWORD CIpHelperAddressFinder::Find(uint32_t* address) {
    HMODULE library = LoadLibraryA("iphlpapi.dll");
    if (!library)
        return ERROR_NOT_SUPPORTED;
    // The function pointers used inside point into the library, so it is freed only after the
    // whole lookup is over.
    const DWORD result = FindWith(library, address);
    FreeLibrary(library);
    return result;
}
