/*
 * Answers the two table queries from one getifaddrs snapshot per call: its entries become rows,
 * and Give applies the size protocol to them. Link entries (AF_PACKET) carry the index, hardware
 * address and counters. IPv4 entries carry no index, so GetIpAddrTable walks the links first to
 * map names to indexes, then walks the addresses. The snapshot is freed with its
 * InterfaceAddresses object, so rows copy what they need instead of pointing into it. Nothing is
 * kept between calls.
 */
#include <ifaddrs.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <netpacket/packet.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
// The per-interface counters that getifaddrs gives with each link.
#include <linux/if_link.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/win32/iphlpapi/iphlpapi.h"

namespace {

struct HardwareType {
    unsigned short arp_type;
    DWORD if_type;
};

constexpr HardwareType kHardwareTypes[] = {
    {ARPHRD_ETHER, MIB_IF_TYPE_ETHERNET},
    {ARPHRD_LOOPBACK, MIB_IF_TYPE_LOOPBACK},
    {ARPHRD_PPP, MIB_IF_TYPE_PPP},
};

DWORD InterfaceType(unsigned short arp_type) {
    for (const HardwareType& type : kHardwareTypes) {
        if (type.arp_type == arp_type)
            return type.if_type;
    }
    // A hardware type missing from the list, such as ARPHRD_NONE of a tunnel, is reported as other
    // and not as an error.
    return MIB_IF_TYPE_OTHER;
}

class InterfaceAddresses {
  public:
    InterfaceAddresses() : error_(getifaddrs(&list_) == 0 ? 0 : errno) {}
    ~InterfaceAddresses() {
        // After a failed getifaddrs there is no list to free.
        if (!error_)
            freeifaddrs(list_);
    }
    InterfaceAddresses(const InterfaceAddresses&) = delete;
    InterfaceAddresses& operator=(const InterfaceAddresses&) = delete;
    // NO_ERROR, or the reason the list could not be read.
    DWORD error() const {
        if (!error_)
            return NO_ERROR;
        return error_ == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY : ERROR_NOT_SUPPORTED;
    }
    template <typename F>
    void ForEach(int family, F visit) const {
        // After a failed read the walk starts at null, so nothing is visited. Entries can lack an
        // address, hence the null test before the family is read.
        for (const ifaddrs* a = error_ ? nullptr : list_; a; a = a->ifa_next) {
            if (a->ifa_addr && a->ifa_addr->sa_family == family)
                visit(*a);
        }
    }

  private:
    // Must stay declared before error_: members are initialised in this order, and the null here
    // would otherwise overwrite the list that getifaddrs stored.
    ifaddrs* list_ = nullptr;
    const int error_;
};

DWORD Mtu(const char* name) {
    // The ioctl needs some socket to go through; this one is never bound or connected. Any failure
    // gives an MTU of 0, and the row is still reported.
    int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0)
        return 0;
    ifreq request{};
    // The request starts zeroed and at most IFNAMSIZ - 1 bytes are copied, so the name stays
    // terminated.
    std::strncpy(request.ifr_name, name, IFNAMSIZ - 1);
    DWORD mtu = ioctl(probe, SIOCGIFMTU, &request) == 0 ? DWORD(request.ifr_mtu) : 0;
    close(probe);
    return mtu;
}

MIB_IFROW Row(const ifaddrs& a) {
    const auto* link = reinterpret_cast<const sockaddr_ll*>(a.ifa_addr);
    MIB_IFROW row{};
    // One place is left for the terminator, which the zeroed row already holds. The description
    // length counts it: "eth0" gives 5.
    size_t name_length = std::min(std::strlen(a.ifa_name), size_t(MAX_INTERFACE_NAME_LEN - 1));
    for (size_t i = 0; i < name_length; ++i)
        row.wszName[i] = static_cast<unsigned char>(a.ifa_name[i]);
    std::memcpy(row.bDescr, a.ifa_name, name_length);
    row.dwDescrLen = DWORD(name_length + 1);
    row.dwIndex = DWORD(link->sll_ifindex);
    row.dwType = InterfaceType(link->sll_hatype);
    row.dwMtu = Mtu(a.ifa_name);
    if (row.dwType != MIB_IF_TYPE_LOOPBACK) {
        // The limit of 8 bytes bounds both the read from sll_addr and the write to the row; an
        // Ethernet address uses 6 of them.
        row.dwPhysAddrLen = std::min<DWORD>(link->sll_halen, MAXLEN_PHYSADDR);
        std::memcpy(row.bPhysAddr, link->sll_addr, row.dwPhysAddrLen);
    }
    // IFF_UP is the administrative setting and IFF_RUNNING the working link. An interface that is
    // up with its cable out therefore reads as admin up but disconnected.
    bool up = a.ifa_flags & IFF_UP;
    row.dwAdminStatus = up ? MIB_IF_ADMIN_STATUS_UP : MIB_IF_ADMIN_STATUS_DOWN;
    row.dwOperStatus = !up                           ? MIB_IF_OPER_STATUS_NON_OPERATIONAL
                       : (a.ifa_flags & IFF_RUNNING) ? MIB_IF_OPER_STATUS_OPERATIONAL
                                                     : MIB_IF_OPER_STATUS_DISCONNECTED;
    if (const auto* stats = static_cast<const rtnl_link_stats*>(a.ifa_data)) {
        row.dwInOctets = stats->rx_bytes;
        row.dwInNUcastPkts = stats->multicast;
        // The received total includes multicast, so that part is taken out: 100 packets with 30
        // multicast give 70. The min keeps the unsigned result at 0 if the multicast counter is
        // the larger.
        row.dwInUcastPkts = stats->rx_packets - std::min(stats->rx_packets, stats->multicast);
        row.dwInDiscards = stats->rx_dropped;
        row.dwInErrors = stats->rx_errors;
        row.dwOutOctets = stats->tx_bytes;
        row.dwOutUcastPkts = stats->tx_packets;
        row.dwOutDiscards = stats->tx_dropped;
        row.dwOutErrors = stats->tx_errors;
    }
    return row;
}

// Copies the rows after the count, or names the size needed.
template <typename Table, typename Row>
DWORD Give(const std::vector<Row>& rows, Table* table, PULONG size) {
    if (!size)
        return ERROR_INVALID_PARAMETER;
    // The count is followed directly by the rows, so two interfaces need 4 + 2 * 860 = 1724 bytes.
    // No rows at all still need 4. The need is computed afresh on each call, so a size learned
    // earlier can be too small if an interface has appeared since.
    ULONG needed = ULONG(sizeof(DWORD) + rows.size() * sizeof(Row));
    if (!table || *size < needed) {
        *size = needed;
        return ERROR_INSUFFICIENT_BUFFER;
    }
    table->dwNumEntries = DWORD(rows.size());
    std::memcpy(table->table, rows.data(), rows.size() * sizeof(Row));
    return NO_ERROR;
}

std::string InterfaceOfLabel(const char* label) {
    std::string name = label;
    // An alias label such as "eth0:1" gives "eth0". Without a colon, find gives npos and the whole
    // name is kept.
    return name.substr(0, name.find(':'));
}

}  // namespace

DWORD GetIfTable(PMIB_IFTABLE table, PULONG size, BOOL) {
    if (!size)
        return ERROR_INVALID_PARAMETER;
    InterfaceAddresses addresses;
    if (addresses.error())
        return addresses.error();
    std::vector<MIB_IFROW> rows;
    addresses.ForEach(AF_PACKET, [&](const ifaddrs& a) { rows.push_back(Row(a)); });
    std::sort(rows.begin(), rows.end(),
              [](const MIB_IFROW& a, const MIB_IFROW& b) { return a.dwIndex < b.dwIndex; });
    return Give(rows, table, size);
}

DWORD GetIpAddrTable(PMIB_IPADDRTABLE table, PULONG size, BOOL order) {
    if (!size)
        return ERROR_INVALID_PARAMETER;
    InterfaceAddresses addresses;
    if (addresses.error())
        return addresses.error();
    std::map<std::string, DWORD> indexes;
    addresses.ForEach(AF_PACKET, [&](const ifaddrs& a) {
        indexes[a.ifa_name] = DWORD(reinterpret_cast<const sockaddr_ll*>(a.ifa_addr)->sll_ifindex);
    });
    std::vector<MIB_IPADDRROW> rows;
    addresses.ForEach(AF_INET, [&](const ifaddrs& a) {
        MIB_IPADDRROW row{};
        row.dwAddr = reinterpret_cast<const sockaddr_in*>(a.ifa_addr)->sin_addr.s_addr;
        if (a.ifa_netmask)
            row.dwMask = reinterpret_cast<const sockaddr_in*>(a.ifa_netmask)->sin_addr.s_addr;
        // Addresses may be listed under an alias label while links use the plain name, so the
        // label is cut before the lookup. A name with no link entry gets index 0.
        row.dwIndex = indexes[InterfaceOfLabel(a.ifa_name)];
        row.dwBCastAddr = (a.ifa_flags & IFF_BROADCAST) ? 1 : 0;
        row.dwReasmSize = 65535;
        row.wType = MIB_IPADDR_PRIMARY;
        rows.push_back(row);
    });
    if (order) {
        std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
            return ntohl(a.dwAddr) < ntohl(b.dwAddr);
        });
    }
    return Give(rows, table, size);
}
