// An Ethernet II frame carrying TCP over IPv4 or IPv6: the field offsets the lab's segmenting
// and coalescing share, and the frame's parts as a parse finds them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace lab {

namespace wire {
constexpr size_t kEthernetHeader = 14;
constexpr size_t kEtherTypeAt = 12;
constexpr uint16_t kEtherTypeIpv4 = 0x0800;
constexpr uint16_t kEtherTypeIpv6 = 0x86DD;
constexpr uint8_t kProtocolTcp = 6;

// IPv4, from the start of its header.
constexpr size_t kIpv4Least = 20;
constexpr size_t kIpv4TotalLengthAt = 2;
constexpr size_t kIpv4IdAt = 4;
constexpr size_t kIpv4FragmentAt = 6;  // flags and offset
constexpr uint16_t kIpv4DontFragment = 0x4000;
constexpr size_t kIpv4ProtocolAt = 9;
constexpr size_t kIpv4ChecksumAt = 10;
constexpr size_t kIpv4SourceAt = 12;
constexpr size_t kIpv4DestinationAt = 16;
constexpr size_t kIpv4AddressBytes = 4;

// IPv6, from the start of its header.
constexpr size_t kIpv6Header = 40;
constexpr size_t kIpv6PayloadLengthAt = 4;
constexpr size_t kIpv6NextHeaderAt = 6;
constexpr size_t kIpv6SourceAt = 8;
constexpr size_t kIpv6DestinationAt = 24;
constexpr size_t kIpv6AddressBytes = 16;

// TCP, from the start of its header.
constexpr size_t kTcpLeast = 20;
constexpr size_t kTcpSequenceAt = 4;
constexpr size_t kTcpAcknowledgementAt = 8;
constexpr size_t kTcpOffsetAt = 12;  // the header's length in words, in the high nibble
constexpr size_t kTcpFlagsAt = 13;
constexpr size_t kTcpChecksumAt = 16;
constexpr uint8_t kTcpFin = 0x01, kTcpSyn = 0x02, kTcpRst = 0x04, kTcpPsh = 0x08, kTcpUrg = 0x20,
                  kTcpCwr = 0x80;

// The largest IPv4 total length and IPv6 payload length.
constexpr uint32_t kIpLengthMost = 0xFFFF;
}  // namespace wire

inline uint16_t Get16(std::span<const uint8_t> b, size_t at) {
    return static_cast<uint16_t>(b[at] << 8 | b[at + 1]);
}
inline uint32_t Get32(std::span<const uint8_t> b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}
inline void Put16(std::span<uint8_t> b, size_t at, uint16_t value) {
    b[at] = static_cast<uint8_t>(value >> 8);
    b[at + 1] = static_cast<uint8_t>(value);
}
inline void Put32(std::span<uint8_t> b, size_t at, uint32_t value) {
    Put16(b, at, static_cast<uint16_t>(value >> 16));
    Put16(b, at + 2, static_cast<uint16_t>(value));
}

// Offsets from the start of the frame. The IP packet ends at end, which may be before the
// frame's end (Ethernet padding).
struct TcpFrame {
    bool ipv6 = false;
    size_t tcp = 0;      // the TCP header
    size_t payload = 0;  // the TCP payload
    size_t end = 0;

    size_t ipHeaderBytes() const { return tcp - wire::kEthernetHeader; }
    size_t payloadBytes() const { return end - payload; }
    std::span<const uint8_t> source(std::span<const uint8_t> frame) const;
    std::span<const uint8_t> destination(std::span<const uint8_t> frame) const;
    // The sum of the pseudo-header for a TCP segment of tcpLength bytes.
    uint64_t pseudoHeaderSum(std::span<const uint8_t> frame, uint32_t tcpLength) const;
};

// The frame's parts when it is an unfragmented TCP segment over IPv4 (with any options) or
// IPv6 (with no extension header) whose lengths fit the frame; nothing otherwise.
std::optional<TcpFrame> ParseTcpFrame(std::span<const uint8_t> frame);

// Whether the frame's TCP checksum, and for IPv4 its header checksum, are right.
bool ChecksumsValid(std::span<const uint8_t> frame, const TcpFrame& parts);

}  // namespace lab
