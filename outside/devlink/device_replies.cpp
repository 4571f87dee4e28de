/*
 * Turns the raw output of a DeviceReply into typed values, with no state kept between calls. Each
 * reader first wants a zero status and enough bytes for its fixed part, then tests any length or
 * count the reply states before copying. A reply that fails gives nullopt, or an empty vector from
 * the two station lists, where a caller cannot tell a refusal from an empty list.
 */
#include "outside/devlink/device_replies.h"

#include <algorithm>
#include <cstring>

#include "interface/wire_bytes.h"

namespace devlink {

namespace {

constexpr size_t kAddressAt = 6;
constexpr size_t kCurrentBssAt = 4;
constexpr size_t kReaderAnswerAt = 8;
constexpr size_t kStationsAt = 12;
constexpr size_t kStationEntryBytes = 14;
constexpr size_t kStationDetailBytes = 46;
constexpr size_t kVendorFrameAt = 12;
constexpr size_t kCommandSequenceAt = 120;

bool succeeded(const DeviceReply& reply) {
    return reply.status == 0;
}

}  // namespace

std::optional<Address> StationAddressOf(const DeviceReply& reply) {
    const Bytes& out = reply.output;
    // The size test stands before the read at 4, since || stops at the first true term and a short
    // output is then never read.
    if (!succeeded(reply) || out.size() < kAddressAt + 6 || wire::ReadLeAt<uint16_t>(out, 4) != 6)
        return std::nullopt;
    Address a;
    std::copy_n(out.begin() + kAddressAt, a.size(), a.begin());
    return a;
}

std::optional<uint32_t> CommandSequenceOf(const DeviceReply& reply) {
    if (!succeeded(reply) || reply.output.size() < kCommandSequenceAt + 4)
        return std::nullopt;
    return wire::ReadLeAt<uint32_t>(reply.output, kCommandSequenceAt);
}

std::optional<BssDescription> CurrentBssOf(const DeviceReply& reply) {
    if (!succeeded(reply) || reply.output.size() < kCurrentBssAt + sizeof(BssDescription))
        return std::nullopt;
    BssDescription bss;
    std::memcpy(&bss, reply.output.data() + kCurrentBssAt, sizeof(bss));
    return bss;
}

std::optional<Bytes> ReaderAnswerOf(const DeviceReply& reply) {
    const Bytes& out = reply.output;
    if (!succeeded(reply) || out.size() < kReaderAnswerAt)
        return std::nullopt;
    const size_t n = wire::ReadLeAt<uint16_t>(out, 4);
    // The size is at least 8 here, so the subtraction cannot wrap. An output of 20 bytes has room
    // for 12: a stated 13 is refused, while a stated 0 gives an empty answer rather than none.
    if (out.size() - kReaderAnswerAt < n)
        return std::nullopt;
    return Bytes(out.begin() + kReaderAnswerAt, out.begin() + kReaderAnswerAt + n);
}

namespace {

// Each whole entry of a station list, as its address and the u32 after it.
std::vector<StationWord> entriesOf(const DeviceReply& reply, size_t entryBytes) {
    const Bytes& out = reply.output;
    std::vector<StationWord> entries;
    if (!succeeded(reply) || out.size() < kStationsAt)
        return entries;
    // The division drops a partial last entry: 45 bytes leave 33 for 14-byte entries, so 2 are
    // held and a stated count of 3 is cut to 2.
    const size_t held = (out.size() - kStationsAt) / entryBytes;
    const size_t count = std::min<size_t>(wire::ReadLeAt<uint32_t>(out, 4), held);
    for (size_t i = 0; i < count; ++i) {
        const size_t at = kStationsAt + i * entryBytes;
        StationWord e;
        std::copy_n(out.begin() + at, e.address.size(), e.address.begin());
        e.word = wire::ReadLeAt<uint32_t>(out, at + 6);
        entries.push_back(e);
    }
    return entries;
}

}  // namespace

std::vector<StationWord> StationsOf(const DeviceReply& reply) {
    return entriesOf(reply, kStationEntryBytes);
}

std::vector<StationWord> StationDetailsOf(const DeviceReply& reply) {
    return entriesOf(reply, kStationDetailBytes);
}

std::optional<Bytes> VendorFrameOf(const DeviceReply& reply) {
    const Bytes& out = reply.output;
    if (!succeeded(reply) || out.size() < kVendorFrameAt)
        return std::nullopt;
    const size_t n = wire::ReadLeAt<uint32_t>(out, 8);
    // A length of 0 gives none here, unlike in ReaderAnswerOf; the caller's loop over the ring
    // ends on it.
    if (n == 0 || out.size() - kVendorFrameAt < n)
        return std::nullopt;
    return Bytes(out.begin() + kVendorFrameAt, out.begin() + kVendorFrameAt + n);
}

}  // namespace devlink
