// An information query or set as a protocol makes it: the input's first byte chooses query
// or set and the object (any the driver supports, a neighbour of one, or the four bytes that
// follow), the next two the buffer's length, the rest its bytes. Nothing is read or written
// outside the buffer (it is exactly as large as given), the counts answered stay inside it,
// and a pended request completes once.
#include <cstring>

#include "interface/wire_bytes.h"
#include "platform/ndis/host.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/fuzz/started_adapter.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The order matters: the seeds below name objects by their index here, so an entry put in the
// middle shifts what they ask for. With more than 42 entries, the 7 bits of the pick would no
// longer reach the neighbour of each one.
constexpr ULONG kObjects[] = {OID_GEN_SUPPORTED_LIST,
                              OID_GEN_HARDWARE_STATUS,
                              OID_GEN_MEDIA_SUPPORTED,
                              OID_GEN_MEDIA_IN_USE,
                              OID_GEN_MAXIMUM_LOOKAHEAD,
                              OID_GEN_MAXIMUM_FRAME_SIZE,
                              OID_GEN_LINK_SPEED,
                              OID_GEN_TRANSMIT_BUFFER_SPACE,
                              OID_GEN_RECEIVE_BUFFER_SPACE,
                              OID_GEN_TRANSMIT_BLOCK_SIZE,
                              OID_GEN_RECEIVE_BLOCK_SIZE,
                              OID_GEN_VENDOR_ID,
                              OID_GEN_VENDOR_DESCRIPTION,
                              OID_GEN_CURRENT_PACKET_FILTER,
                              OID_GEN_CURRENT_LOOKAHEAD,
                              OID_GEN_DRIVER_VERSION,
                              OID_GEN_MAXIMUM_TOTAL_SIZE,
                              OID_GEN_PROTOCOL_OPTIONS,
                              OID_GEN_MAC_OPTIONS,
                              OID_GEN_MEDIA_CONNECT_STATUS,
                              OID_GEN_MAXIMUM_SEND_PACKETS,
                              OID_GEN_VENDOR_DRIVER_VERSION,
                              OID_GEN_XMIT_OK,
                              OID_GEN_RCV_OK,
                              OID_GEN_XMIT_ERROR,
                              OID_GEN_RCV_ERROR,
                              OID_GEN_RCV_NO_BUFFER,
                              OID_GEN_DIRECTED_BYTES_XMIT,
                              OID_GEN_DIRECTED_BYTES_RCV,
                              OID_GEN_RCV_CRC_ERROR,
                              OID_GEN_TRANSMIT_QUEUE_LENGTH,
                              OID_802_3_PERMANENT_ADDRESS,
                              OID_802_3_CURRENT_ADDRESS,
                              OID_802_3_MULTICAST_LIST,
                              OID_802_3_MAXIMUM_LIST_SIZE,
                              OID_802_3_RCV_ERROR_ALIGNMENT,
                              OID_802_3_XMIT_LATE_COLLISIONS,
                              0xFF010200};
constexpr size_t kCount = sizeof(kObjects) / sizeof(kObjects[0]);

// Builds an input in the layout the entry point takes apart: the top bit for a set, the low 7 bits
// for the object, then the length, low byte first. The object must stay below 0x80 or it would
// turn a query into a set.
Bytes Request(bool set, uint8_t object, uint16_t length, Bytes bytes) {
    Bytes b = {uint8_t((set ? 0x80 : 0) | object), uint8_t(length), uint8_t(length >> 8)};
    b.insert(b.end(), bytes.begin(), bytes.end());
    return b;
}

// Counts queries and sets together over the adapter's whole event list. The adapter is shared by
// all inputs, so only the difference between two counts says anything about one request.
size_t Completions(ndis::MiniportAdapter& m) {
    size_t n = 0;
    for (auto& e : m.statusEvents())
        n += e.kind == ndis::StatusEvent::QueryComplete || e.kind == ndis::StatusEvent::SetComplete;
    return n;
}

}  // namespace

// The second argument is an index into kObjects: 13 is the packet filter, 33 the multicast list,
// here with two 6-byte addresses. In the last seed 0x7F takes the object from the first four
// bytes, 0x01010104, and leaves four zeros as the buffer's content.
std::vector<std::vector<uint8_t>> FuzzSeeds() {
    return {Request(false, 0, 224, {}),
            Request(false, 12, 32, {}),
            Request(false, 27, 4, {}),
            Request(false, 32, 6, {}),
            Request(true, 13, 4, {0x0D, 0, 0, 0}),
            Request(true, 14, 4, {0xE8, 0x03, 0, 0}),
            Request(true, 32, 6, {0x02, 0, 0, 0, 0, 9}),
            Request(true, 33, 12, {0x01, 0, 0x5E, 0, 0, 1, 0x01, 0x5B, 0xD2, 0, 0, 0}),
            Request(true, 0x7F, 4, {0x04, 0x01, 0x01, 0x01, 0, 0, 0, 0})};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3)
        return 0;
    fuzz::StartedAdapter& s = fuzz::TheAdapter();
    const bool set = data[0] & 0x80;
    const uint8_t pick = data[0] & 0x7F;
    const uint8_t* rest = data + 3;
    size_t restSize = size - 3;
    ULONG object;
    if (pick == 0x7F && restSize >= 4) {
        std::memcpy(&object, rest, 4);
        rest += 4;
        restSize -= 4;
    } else {
        // With 38 entries, picks 0 to 75 give a listed object and 76 to 126 the number after one:
        // 76 gives the first entry plus 1. A pick of 0x7F with fewer than four bytes left also
        // lands here, as entry 13 plus 1.
        object = kObjects[pick % kCount] + (pick >= 2 * kCount ? 1 : 0);
    }
    // Keeps the length within 0 to 511, so 600 becomes 88. It is independent of the bytes that
    // follow: a longer buffer ends in zeros, a shorter one drops the surplus.
    const ULONG length = wire::ReadLe<uint16_t>(data + 1) % 512u;
    Bytes buffer(length);
    std::copy(rest, rest + std::min<size_t>(length, restSize), buffer.begin());
    // Taken before the call, so that a completion reported during the call itself is counted too.
    const size_t before = Completions(*s.miniport);
    const auto info = set ? s.host->set(*s.miniport, object, buffer.data(), length)
                          : s.host->query(*s.miniport, object, buffer.data(), length);
    // Lets a pended request finish while buffer still exists; info keeps the status the call
    // returned, which the checks below rely on.
    s.host->pumpInterrupts();
    if (!set && info.status == NDIS_STATUS_SUCCESS)
        FuzzCheck(info.bytesDone <= length, "no more bytes written than the buffer holds");
    // The comparison adds 1 for a pended request and 0 for one answered at once, so both a missing
    // and a surplus completion fail.
    FuzzCheck(Completions(*s.miniport) == before + (info.status == NDIS_STATUS_PENDING),
              "a pended request completes once, another not at all");
    s.checkAlive();
    return 0;
}
