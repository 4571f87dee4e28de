// The IP Helper tables read as the callers read them: first call with a small buffer, then
// with the size it names.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/windows.h"

struct IpTables {
    std::vector<MIB_IFROW> interfaces;
    std::vector<MIB_IPADDRROW> addresses;
    ULONG interface_size_named = 0;
    ULONG address_size_named = 0;
};

IpTables ReadIpTables();
const MIB_IFROW* InterfaceNamed(const IpTables& tables, const std::string& name);
std::string Dotted(DWORD network_order);
