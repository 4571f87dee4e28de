/*
 * Checks the IP Helper tables on whatever machine runs the test. Since its adapters are unknown,
 * the checks keep to the loopback interface, the sort order, and the agreement between the named
 * sizes and the rows read through ReadIpTables.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "ip_tables.h"

namespace {

TEST(IpHelper, TheLoopbackInterfaceIsListedWithoutAPhysicalAddress) {
    IpTables tables = ReadIpTables();
    const MIB_IFROW* lo = InterfaceNamed(tables, "lo");
    ASSERT_NE(lo, nullptr);
    EXPECT_EQ(lo->dwType, MIB_IF_TYPE_LOOPBACK);
    EXPECT_EQ(lo->dwPhysAddrLen, 0u);
    // Counts the terminating null: two letters and one more.
    EXPECT_EQ(lo->dwDescrLen, 3u);
    EXPECT_EQ(lo->wszName[0], u'l');
    EXPECT_GT(lo->dwMtu, 0u);
    EXPECT_TRUE(std::is_sorted(
        tables.interfaces.begin(), tables.interfaces.end(),
        [](const MIB_IFROW& a, const MIB_IFROW& b) { return a.dwIndex < b.dwIndex; }));
    // An address is expected only while the interface is up, so a machine with loopback down still
    // passes.
    if (lo->dwAdminStatus == MIB_IF_ADMIN_STATUS_UP) {
        auto loopback = std::find_if(tables.addresses.begin(), tables.addresses.end(),
                                     [](auto& row) { return Dotted(row.dwAddr) == "127.0.0.1"; });
        ASSERT_NE(loopback, tables.addresses.end());
        EXPECT_EQ(loopback->dwIndex, lo->dwIndex);
        EXPECT_EQ(Dotted(loopback->dwMask), "255.0.0.0");
    }
}

TEST(IpHelper, TheSizeProtocolNamesWhatIsNeeded) {
    ULONG size = 0;
    EXPECT_EQ(GetIfTable(nullptr, nullptr, FALSE), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(GetIpAddrTable(nullptr, nullptr, FALSE), DWORD(ERROR_INVALID_PARAMETER));
    // A null table with a size of 0 is a valid question: the call fails but writes the needed
    // size.
    EXPECT_EQ(GetIfTable(nullptr, &size, FALSE), DWORD(ERROR_INSUFFICIENT_BUFFER));
    IpTables tables = ReadIpTables();
    // The size is the 4-byte row count plus the rows, so three interfaces need 4 + 3 rows.
    EXPECT_EQ(size, 4 + tables.interfaces.size() * sizeof(MIB_IFROW));
    std::vector<unsigned char> exact(size);
    // A buffer of exactly the named size must be enough.
    EXPECT_EQ(GetIfTable(reinterpret_cast<PMIB_IFTABLE>(exact.data()), &size, TRUE),
              DWORD(NO_ERROR));
    size = 0;
    EXPECT_EQ(GetIpAddrTable(nullptr, &size, TRUE), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(size, 4 + tables.addresses.size() * sizeof(MIB_IPADDRROW));
}

}  // namespace
