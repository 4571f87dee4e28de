// IP Helper's interface and address tables, over getifaddrs (and an ioctl for the MTU, which
// getifaddrs lacks). Interface indexes are Linux's; names and descriptions are the interface
// names; the loopback interface has no physical address, as on Windows. The speed is not known
// here and reads 0. Both calls follow Windows' size protocol: a buffer too small, or none, gives
// ERROR_INSUFFICIENT_BUFFER with the size needed.
#pragma once

#include "platform/win32/win32_types.h"

constexpr int MAX_INTERFACE_NAME_LEN = 256;
constexpr int MAXLEN_PHYSADDR = 8;
constexpr int MAXLEN_IFDESCR = 256;

constexpr DWORD MIB_IF_TYPE_OTHER = 1;
constexpr DWORD MIB_IF_TYPE_ETHERNET = 6;
constexpr DWORD MIB_IF_TYPE_PPP = 23;
constexpr DWORD MIB_IF_TYPE_LOOPBACK = 24;

constexpr DWORD MIB_IF_ADMIN_STATUS_UP = 1;
constexpr DWORD MIB_IF_ADMIN_STATUS_DOWN = 2;

constexpr DWORD MIB_IF_OPER_STATUS_NON_OPERATIONAL = 0;
constexpr DWORD MIB_IF_OPER_STATUS_DISCONNECTED = 2;
constexpr DWORD MIB_IF_OPER_STATUS_OPERATIONAL = 5;

constexpr unsigned short MIB_IPADDR_PRIMARY = 0x0001;

struct MIB_IFROW {
    WCHAR wszName[MAX_INTERFACE_NAME_LEN];
    DWORD dwIndex;
    DWORD dwType;
    DWORD dwMtu;
    DWORD dwSpeed;
    DWORD dwPhysAddrLen;
    BYTE bPhysAddr[MAXLEN_PHYSADDR];
    DWORD dwAdminStatus;
    DWORD dwOperStatus;
    DWORD dwLastChange;
    DWORD dwInOctets;
    DWORD dwInUcastPkts;
    DWORD dwInNUcastPkts;
    DWORD dwInDiscards;
    DWORD dwInErrors;
    DWORD dwInUnknownProtos;
    DWORD dwOutOctets;
    DWORD dwOutUcastPkts;
    DWORD dwOutNUcastPkts;
    DWORD dwOutDiscards;
    DWORD dwOutErrors;
    DWORD dwOutQLen;
    DWORD dwDescrLen;
    BYTE bDescr[MAXLEN_IFDESCR];
};

struct MIB_IFTABLE {
    DWORD dwNumEntries;
    MIB_IFROW table[1];
};
using PMIB_IFTABLE = MIB_IFTABLE*;

struct MIB_IPADDRROW {
    DWORD dwAddr;  // network order
    DWORD dwIndex;
    DWORD dwMask;
    DWORD dwBCastAddr;  // 1 when the interface broadcasts, else 0
    DWORD dwReasmSize;
    unsigned short unused1;
    unsigned short wType;
};

struct MIB_IPADDRTABLE {
    DWORD dwNumEntries;
    MIB_IPADDRROW table[1];
};
using PMIB_IPADDRTABLE = MIB_IPADDRTABLE*;

static_assert(sizeof(MIB_IFROW) == 860 && sizeof(MIB_IFTABLE) == 864);
static_assert(sizeof(MIB_IPADDRROW) == 24 && sizeof(MIB_IPADDRTABLE) == 28);

extern "C" {
// Rows in index order (order or not). NO_ERROR, ERROR_INSUFFICIENT_BUFFER, or
// ERROR_INVALID_PARAMETER without a size.
W32API DWORD GetIfTable(PMIB_IFTABLE table, PULONG size, BOOL order);
// Rows in interface order, or by ascending address with order.
W32API DWORD GetIpAddrTable(PMIB_IPADDRTABLE table, PULONG size, BOOL order);
}
