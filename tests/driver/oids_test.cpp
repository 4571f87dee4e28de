// Queries and sets as the protocol makes them through the host.
#include <cstring>

#include "driver/hostif/registers.h"
#include "driver/oids/oids.h"
#include "tests/driver/card_fixture.h"
#include "tests/driver/request_bytes.h"

namespace test {
namespace {

// Sends queries and sets through the host and follows the two ways in which they end. What the
// adapter can answer itself comes back at once in the returned status and byte counts; what needs
// the card returns NDIS_STATUS_PENDING and ends as a status event on the miniport. set() pumps
// interrupts, so a pending set has ended when it returns. query() does not: the test must pump,
// and keep the buffer alive, before it reads the value.
class OidTest : public StartedAdapterFixture {
  public:
    ndis::Host::Information query(ULONG oid, Bytes& buffer) {
        return host->query(*miniport, oid, buffer.data(), ULONG(buffer.size()));
    }
    ndis::Host::Information set(ULONG oid, const Bytes& value) {
        // info is taken before the pump and keeps the immediate status, so a set that has since
        // completed still shows NDIS_STATUS_PENDING here.
        auto info = host->set(*miniport, oid, value.data(), ULONG(value.size()));
        host->pumpInterrupts();
        return info;
    }
    size_t completions(ndis::StatusEvent::Kind kind) const {
        return std::count_if(miniport->statusEvents().begin(), miniport->statusEvents().end(),
                             [kind](auto& e) { return e.kind == kind; });
    }
};

TEST_F(OidTest, ValuesAndTheLengthRule) {
    Bytes small(32), eight(8), four(4), list(224);
    auto description = query(OID_GEN_VENDOR_DESCRIPTION, small);
    // The text has 32 characters and a terminator: a buffer of 32 is refused with 33 as the size
    // needed, and nothing is cut to fit.
    EXPECT_EQ(description.status, NDIS_STATUS_INVALID_LENGTH);
    EXPECT_EQ(description.bytesNeeded, 33u);
    Bytes full(40);
    ASSERT_EQ(query(OID_GEN_VENDOR_DESCRIPTION, full).status, NDIS_STATUS_SUCCESS);
    EXPECT_STREQ(reinterpret_cast<char*>(full.data()), "Orvek W362/W363 Wireless adapter");
    // Byte counters are 64 bits wide; a 4-byte buffer is refused rather than given the lower half.
    auto bytes = query(OID_GEN_DIRECTED_BYTES_XMIT, four);
    EXPECT_EQ(bytes.status, NDIS_STATUS_INVALID_LENGTH);
    EXPECT_EQ(bytes.bytesNeeded, 8u);
    EXPECT_EQ(query(OID_GEN_DIRECTED_BYTES_XMIT, eight).bytesDone, 8u);
    EXPECT_EQ(query(OID_GEN_LINK_SPEED, four).status, NDIS_STATUS_SUCCESS);
    // Link speed is counted in units of 100 bit/s, so 110000 means 11 Mbit/s.
    EXPECT_EQ(at32(four, 0), 110000u);
    // The version is two bytes wide, and bytesDone gives that size, not the buffer's.
    EXPECT_EQ(query(OID_GEN_DRIVER_VERSION, four).bytesDone, 2u);
    EXPECT_EQ(at16(four, 0), 0x0300);
    EXPECT_EQ(query(OID_VENDOR_INTERFACE_VERSION, four).status, NDIS_STATUS_SUCCESS);
    EXPECT_EQ(at32(four, 0), 0x11570100u);
    // 224 bytes are 56 OIDs of 4 bytes, the last one at 220.
    ASSERT_EQ(query(OID_GEN_SUPPORTED_LIST, list).bytesDone, 224u);
    EXPECT_EQ(at32(list, 0), OID_GEN_SUPPORTED_LIST);
    EXPECT_EQ(at32(list, 8 * 4), OID_GEN_PROTOCOL_OPTIONS);
    EXPECT_EQ(at32(list, 220), OID_VENDOR_INTERFACE_VERSION);
    // The multicast list can be set but not read. The protocol options are refused both ways
    // although they stand in the supported list at index 8.
    for (ULONG invalid :
         {OID_802_3_MULTICAST_LIST, OID_GEN_PROTOCOL_OPTIONS, ULONG{0x00020210}, ULONG{0x12345678}})
        EXPECT_EQ(query(invalid, eight).status, NDIS_STATUS_INVALID_OID) << std::hex << invalid;
    EXPECT_EQ(set(OID_GEN_PROTOCOL_OPTIONS, u32(0)).status, NDIS_STATUS_INVALID_OID);
}

TEST_F(OidTest, StationAddressIsReadFromTheCard) {
    Bytes address(6);
    auto info = query(OID_802_3_CURRENT_ADDRESS, address);
    ASSERT_EQ(info.status, NDIS_STATUS_PENDING);
    host->pumpInterrupts();
    ASSERT_EQ(completions(ndis::StatusEvent::QueryComplete), 1u);
    EXPECT_EQ(miniport->statusEvents().back().status, NDIS_STATUS_SUCCESS);
    EXPECT_EQ(emulator::MacAddress(std::to_array(
                  {address[0], address[1], address[2], address[3], address[4], address[5]})),
              card.stationAddress());
    // The completed query also refreshes the adapter's own copy of the address.
    EXPECT_EQ(std::memcmp(a->MacAddress, address.data(), 6), 0);
    Bytes short5(5);
    EXPECT_EQ(query(OID_802_3_CURRENT_ADDRESS, short5).status, NDIS_STATUS_INVALID_LENGTH);
}

TEST_F(OidTest, PacketFilterAndTheAllMulticastAttribute) {
    // A value other than the expected 1, so that the check below proves a write by the driver.
    card.setAttribute(9, 7);
    EXPECT_EQ(set(OID_GEN_CURRENT_PACKET_FILTER, u32(0x20)).status, NDIS_STATUS_NOT_SUPPORTED);
    EXPECT_EQ(a->PacketFilter, 0u);
    // 0x0B is directed, multicast and broadcast (1 + 2 + 8), so nothing is dropped. 0x09 lacks
    // multicast, which puts 2 in DropMask without asking the card. 0x0D adds all-multicast (4),
    // which the card must be told about, so that set is pending.
    EXPECT_EQ(set(OID_GEN_CURRENT_PACKET_FILTER, u32(0x0B)).status, NDIS_STATUS_SUCCESS);
    EXPECT_EQ(a->DropMask, 0u);
    const size_t commands = card.commands().size();
    EXPECT_EQ(set(OID_GEN_CURRENT_PACKET_FILTER, u32(0x09)).status, NDIS_STATUS_SUCCESS);
    EXPECT_EQ(a->DropMask, 2u);
    EXPECT_EQ(card.commands().size(), commands) << "no card request";
    EXPECT_EQ(set(OID_GEN_CURRENT_PACKET_FILTER, u32(0x0D)).status, NDIS_STATUS_PENDING);
    EXPECT_EQ(card.attribute(9), 1u);
    EXPECT_EQ(miniport->statusEvents().back().kind, ndis::StatusEvent::SetComplete);
    EXPECT_EQ(miniport->statusEvents().back().status, NDIS_STATUS_SUCCESS);
    EXPECT_EQ(set(OID_GEN_CURRENT_PACKET_FILTER, Bytes(3)).bytesNeeded, 4u);
}

// Makes n different group addresses. The maker's address replaces the first one, so the count
// stays n, and n must be at least 1 with that flag.
Bytes addresses(size_t n, bool withVendorGroup) {
    Bytes list;
    for (size_t i = 0; i < n; ++i)
        list = list + Bytes{0x01, 0x00, 0x5E, 0, 0, uint8_t(i + 1)};
    if (withVendorGroup)
        std::copy_n(Bytes{0x01, 0x5B, 0xD2, 0, 0, 0}.begin(), 6, list.begin());
    return list;
}

TEST_F(OidTest, MulticastListAlwaysHoldsTheMakersGroupAddress) {
    // The adapter adds the maker's address when the list lacks it: 16 others would make 17 and are
    // refused, while 16 with it among them fit.
    EXPECT_EQ(set(OID_802_3_MULTICAST_LIST, addresses(16, false)).status, NDIS_STATUS_INVALID_DATA);
    EXPECT_EQ(set(OID_802_3_MULTICAST_LIST, addresses(16, true)).status, NDIS_STATUS_PENDING);
    EXPECT_TRUE(a->ModeFlags & FLAG_VENDOR_GROUP);
    EXPECT_EQ(set(OID_802_3_MULTICAST_LIST, {}).status, NDIS_STATUS_PENDING);
    EXPECT_FALSE(a->ModeFlags & FLAG_VENDOR_GROUP);
    const auto sent = card.received().back();
    // Even an empty list sends the card one address, the maker's, at 6 of the block.
    EXPECT_EQ(Bytes(sent.bytes.begin() + 6, sent.bytes.end()), (Bytes{0x01, 0x5B, 0xD2, 0, 0, 0}));
    // Seven bytes are no whole number of 6-byte addresses.
    EXPECT_EQ(set(OID_802_3_MULTICAST_LIST, Bytes(7)).status, NDIS_STATUS_INVALID_DATA);
}

TEST_F(OidTest, MulticastListIsCappedAtTwentyWhateverTheCardSays) {
    // The largest list is read from the card as the adapter starts.
    host->halt(*miniport);
    reloadDriver();
    card.setAttribute(0x10A, 40);
    miniport = &initialize();
    ASSERT_EQ(miniport->initializeStatus(), NDIS_STATUS_SUCCESS);
    // The restart made a new adapter, so both miniport and a must be taken anew before either is
    // used.
    a = context(*miniport);
    ASSERT_EQ(a->MaxMulticast, 40u);
    // With the maker's address added, 20 become 21 and pass the cap of twenty; 19 become 20 and
    // fit, though the card would allow 40.
    EXPECT_EQ(set(OID_802_3_MULTICAST_LIST, addresses(20, false)).status, NDIS_STATUS_INVALID_DATA);
    EXPECT_EQ(set(OID_802_3_MULTICAST_LIST, addresses(19, false)).status, NDIS_STATUS_PENDING);
}

TEST_F(OidTest, StationAddressChangeLeavesTheBss) {
    const Bytes address = {0x02, 0x99, 0x88, 0x77, 0x66, 0x55};
    EXPECT_EQ(set(OID_802_3_CURRENT_ADDRESS, address).status, NDIS_STATUS_PENDING);
    EXPECT_EQ(std::memcmp(a->MacAddress, address.data(), 6), 0);
    EXPECT_EQ(card.stationAddress(), (emulator::MacAddress{0x02, 0x99, 0x88, 0x77, 0x66, 0x55}));
    EXPECT_TRUE(a->ModeFlags & FLAG_LINK_WATCH);
    // A set of the wrong size ends in INVALID_DATA, whereas the short query of the same OID ends
    // in INVALID_LENGTH.
    EXPECT_EQ(set(OID_802_3_CURRENT_ADDRESS, Bytes(5)).status, NDIS_STATUS_INVALID_DATA);
}

TEST_F(OidTest, DeadCardRefusesTheCardBoundRequests) {
    card.raiseEvents(EV_FATAL);
    host->pumpInterrupts();
    ASSERT_EQ(a->State, STATE_DEAD);
    Bytes address(6);
    EXPECT_EQ(query(OID_802_3_CURRENT_ADDRESS, address).status, NDIS_STATUS_NOT_ACCEPTED);
    EXPECT_EQ(set(OID_802_3_MULTICAST_LIST, {}).status, NDIS_STATUS_NOT_ACCEPTED);
    EXPECT_EQ(set(OID_GEN_CURRENT_PACKET_FILTER, u32(4)).status, NDIS_STATUS_NOT_ACCEPTED);
    uint32_t free = 0;
    // A refused request must give back any record it took; walking the free list to its end finds
    // one that was kept.
    for (CardRequest* r = a->RequestFreeList; r; r = r->PoolLink)
        ++free;
    EXPECT_EQ(free, kRequestPoolSize) << "no record lost";
}

}  // namespace
}  // namespace test
