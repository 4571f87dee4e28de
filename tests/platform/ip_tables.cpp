/*
 * Fetches the interface and IPv4 address tables into plain vectors and offers a lookup by name and
 * a text form for addresses.
 */
#include "ip_tables.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Writes named only if the first buffer was too small; otherwise it keeps the caller's value. The
// rows are copied out, so they outlive the buffer.
template <typename Table, typename Row, typename Get>
std::vector<Row> Read(Get get, ULONG first_size, ULONG* named) {
    std::vector<unsigned char> buffer(first_size);
    ULONG size = first_size;
    DWORD result = get(reinterpret_cast<Table*>(buffer.data()), &size, FALSE);
    if (result == ERROR_INSUFFICIENT_BUFFER) {
        *named = size;
        buffer.resize(size);
        result = get(reinterpret_cast<Table*>(buffer.data()), &size, FALSE);
    }
    EXPECT_EQ(result, DWORD(NO_ERROR));
    auto* table = reinterpret_cast<Table*>(buffer.data());
    return std::vector<Row>(table->table, table->table + table->dwNumEntries);
}

}  // namespace

IpTables ReadIpTables() {
    IpTables tables;
    // 864 bytes hold the 4-byte count and one 860-byte row, so a second interface forces the
    // retry.
    tables.interfaces = Read<MIB_IFTABLE, MIB_IFROW>(GetIfTable, 864, &tables.interface_size_named);
    tables.addresses =
        Read<MIB_IPADDRTABLE, MIB_IPADDRROW>(GetIpAddrTable, 28, &tables.address_size_named);
    return tables;
}

// The result points into tables.interfaces and is valid only while that vector lives unchanged;
// null means no such name.
const MIB_IFROW* InterfaceNamed(const IpTables& tables, const std::string& name) {
    for (const MIB_IFROW& row : tables.interfaces) {
        if (std::string(reinterpret_cast<const char*>(row.bDescr)) == name)
            return &row;
    }
    return nullptr;
}

std::string Dotted(DWORD network_order) {
    const auto* b = reinterpret_cast<const unsigned char*>(&network_order);
    return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." +
           std::to_string(b[3]);
}
