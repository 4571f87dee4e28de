#include "outside/devlink/device_replies.h"

#include <algorithm>
#include <cstring>

#include "outside/kranman/request_fields.h"

namespace devlink {

namespace {

using kranman::getField;

constexpr size_t kAddressAt = 6;
constexpr size_t kCurrentBssAt = 4;
constexpr size_t kReaderAnswerAt = 8;
constexpr size_t kStationsAt = 12;
constexpr size_t kStationEntryBytes = 14;
constexpr size_t kVendorFrameAt = 12;

bool succeeded(const DeviceReply& reply) {
    return reply.status == 0;
}

}  // namespace

std::optional<Address> StationAddressOf(const DeviceReply& reply) {
    const Bytes& out = reply.output;
    if (!succeeded(reply) || out.size() < kAddressAt + 6 || getField<uint16_t>(out, 4) != 6)
        return std::nullopt;
    Address a;
    std::copy_n(out.begin() + kAddressAt, a.size(), a.begin());
    return a;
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
    const size_t n = getField<uint16_t>(out, 4);
    if (out.size() - kReaderAnswerAt < n)
        return std::nullopt;
    return Bytes(out.begin() + kReaderAnswerAt, out.begin() + kReaderAnswerAt + n);
}

std::vector<StationListing> StationsOf(const DeviceReply& reply) {
    const Bytes& out = reply.output;
    std::vector<StationListing> stations;
    if (!succeeded(reply) || out.size() < kStationsAt)
        return stations;
    const size_t held = (out.size() - kStationsAt) / kStationEntryBytes;
    const size_t count = std::min<size_t>(getField<uint32_t>(out, 4), held);
    for (size_t i = 0; i < count; ++i) {
        const size_t at = kStationsAt + i * kStationEntryBytes;
        StationListing s;
        std::copy_n(out.begin() + at, s.address.size(), s.address.begin());
        s.flags = getField<uint32_t>(out, at + 6);
        stations.push_back(s);
    }
    return stations;
}

std::optional<Bytes> VendorFrameOf(const DeviceReply& reply) {
    const Bytes& out = reply.output;
    if (!succeeded(reply) || out.size() < kVendorFrameAt)
        return std::nullopt;
    const size_t n = getField<uint32_t>(out, 8);
    if (n == 0 || out.size() - kVendorFrameAt < n)
        return std::nullopt;
    return Bytes(out.begin() + kVendorFrameAt, out.begin() + kVendorFrameAt + n);
}

}  // namespace devlink
