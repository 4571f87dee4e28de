#include "lab/adapter_readout.h"

#include "interface/kranman/request_codes.h"
#include "outside/devlink/device_replies.h"

namespace lab {

namespace {

// The driver's own object: the management driver's interface version it bound with.
constexpr ULONG kOidKranmanInterface = 0xFF010200;

uint32_t queryDword(ndis::Host& host, ndis::MiniportAdapter& miniport, ULONG oid) {
    uint32_t value = 0;
    const auto done = host.query(miniport, oid, &value, sizeof value);
    return done.status == NDIS_STATUS_SUCCESS && done.bytesDone == sizeof value ? value : 0;
}

}  // namespace

AdapterReadout ReadAdapter(ndis::Host& host, ndis::MiniportAdapter& miniport,
                           devlink::DeviceChannel& channel) {
    AdapterReadout r;
    r.ioBase = miniport.portBase();
    r.interrupt = miniport.interruptVector();
    char description[128] = {};
    const auto text =
        host.query(miniport, OID_GEN_VENDOR_DESCRIPTION, description, sizeof description - 1);
    if (text.status == NDIS_STATUS_SUCCESS)
        r.description = description;
    r.hardwareReady =
        queryDword(host, miniport, OID_GEN_HARDWARE_STATUS) == NdisHardwareStatusReady;
    r.connected =
        queryDword(host, miniport, OID_GEN_MEDIA_CONNECT_STATUS) == NdisMediaStateConnected;
    // The object counts in units of 100 bit/s.
    r.linkSpeedKbit = queryDword(host, miniport, OID_GEN_LINK_SPEED) / 10;
    r.multicastMost = queryDword(host, miniport, OID_802_3_MAXIMUM_LIST_SIZE);
    r.maximumFrame = queryDword(host, miniport, OID_GEN_MAXIMUM_FRAME_SIZE);
    r.receiveErrors = queryDword(host, miniport, OID_GEN_RCV_ERROR);
    r.kranmanInterface = queryDword(host, miniport, kOidKranmanInterface);
    if (const auto reply = channel.request(REQ_READ_CURRENT_BSS, std::vector<uint8_t>(4, 0),
                                           4 + sizeof(BssDescription)))
        r.current = devlink::CurrentBssOf(*reply);
    return r;
}

void SetPacketFilter(ndis::Host& host, ndis::MiniportAdapter& miniport, uint32_t filter) {
    host.set(miniport, OID_GEN_CURRENT_PACKET_FILTER, &filter, sizeof filter);
}

std::array<uint8_t, 6> QueryStationAddress(ndis::Host& host, ndis::MiniportAdapter& miniport) {
    // Zeroed first because the query's status is not looked at: a query that writes nothing leaves
    // the zero address for the caller to recognise.
    std::array<uint8_t, 6> address{};
    host.query(miniport, OID_802_3_CURRENT_ADDRESS, address.data(), address.size());
    return address;
}

}  // namespace lab
