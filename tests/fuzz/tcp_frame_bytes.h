// TCP segments in Ethernet II frames over IPv4 or IPv6, built with their checksums, and the
// checksums checked as the receiving host does, byte by byte: the seeds of the TCP segments'
// fuzz target and the cases of their tests.
#pragma once

#include "lab/vnet_header.h"

#include <cstdint>
#include <span>
#include <vector>

namespace fuzz {

using Bytes = std::vector<uint8_t>;

struct TcpSegmentSpec {
    bool ipv6 = false;
    size_t ipOptionWords = 0;  // IPv4 only
    size_t tcpOptionWords = 0;
    size_t payload = 0;
    uint8_t flags = 0x10;  // ACK
    uint32_t sequence = 0x10000000;
    uint32_t acknowledgement = 0x20000000;
    uint16_t id = 0x1234;
    uint16_t sourcePort = 40000;
    uint16_t destinationPort = 5201;
    uint16_t window = 502;
};

// The payload byte at sequence number n: every segment of one stream agrees.
inline uint8_t PayloadByte(uint32_t n) {
    return static_cast<uint8_t>(n * 31 + (n >> 8));
}

inline void Put16At(Bytes& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v >> 8);
    b[at + 1] = uint8_t(v);
}

inline void Put32At(Bytes& b, size_t at, uint32_t v) {
    Put16At(b, at, v >> 16);
    Put16At(b, at + 2, v & 0xFFFF);
}

// The ones' complement of the ones' complement sum, summed word by word.
inline uint16_t NaiveChecksum(std::span<const uint8_t> bytes) {
    uint32_t sum = 0;
    for (size_t i = 0; i < bytes.size(); i += 2) {
        sum += uint32_t(bytes[i]) << 8 | (i + 1 < bytes.size() ? bytes[i + 1] : 0);
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return static_cast<uint16_t>(~sum & 0xFFFF);
}

// The pseudo-header of the transport segment that starts at l4 and ends at end, then the
// segment, as one run of bytes.
inline Bytes PseudoHeaderAndSegment(std::span<const uint8_t> frame, size_t l4, size_t end,
                                    uint8_t protocol) {
    const bool ipv6 = frame[12] == 0x86;
    const size_t addressAt = ipv6 ? 14 + 8 : 14 + 12;
    const size_t addressBytes = ipv6 ? 32 : 8;
    Bytes b(frame.begin() + addressAt, frame.begin() + addressAt + addressBytes);
    const uint32_t length = uint32_t(end - l4);
    b.insert(b.end(), {uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8),
                       uint8_t(length), 0, 0, 0, protocol});
    b.insert(b.end(), frame.begin() + l4, frame.begin() + end);
    return b;
}

// The IP header's length from the frame.
inline size_t IpHeaderBytes(std::span<const uint8_t> frame) {
    return frame[12] == 0x86 ? 40 : size_t(frame[14] & 0x0F) * 4;
}

// The IP packet's end from its length field.
inline size_t IpEnd(std::span<const uint8_t> frame) {
    const size_t length = size_t(frame[14 + 2]) << 8 | frame[14 + 3];
    const size_t ipv6Payload = size_t(frame[14 + 4]) << 8 | frame[14 + 5];
    return frame[12] == 0x86 ? 14 + 40 + ipv6Payload : 14 + length;
}

// Whether a receiver takes the frame's checksums: the IPv4 header's and the TCP segment's.
inline bool TcpChecksumsRight(std::span<const uint8_t> frame) {
    const size_t ip = IpHeaderBytes(frame);
    if (frame[12] != 0x86 && NaiveChecksum(frame.subspan(14, ip)) != 0)
        return false;
    return NaiveChecksum(PseudoHeaderAndSegment(frame, 14 + ip, IpEnd(frame), 6)) == 0;
}

inline Bytes TcpSegment(const TcpSegmentSpec& s) {
    const size_t ip = s.ipv6 ? 40 : 20 + 4 * s.ipOptionWords;
    const size_t tcp = 20 + 4 * s.tcpOptionWords;
    Bytes b(14 + ip + tcp + s.payload, 0);
    const Bytes macs = {0x02, 0x57, 0x36, 0, 0, 2, 0x02, 0x57, 0x36, 0, 0, 1};
    std::copy(macs.begin(), macs.end(), b.begin());
    if (s.ipv6) {
        Put16At(b, 12, 0x86DD);
        b[14] = 0x60;
        Put16At(b, 14 + 4, uint32_t(tcp + s.payload));
        b[14 + 6] = 6;
        b[14 + 7] = 64;
        // fd00::1 to fd00::2
        b[14 + 8] = b[14 + 24] = 0xFD;
        b[14 + 8 + 15] = 1;
        b[14 + 24 + 15] = 2;
    } else {
        Put16At(b, 12, 0x0800);
        b[14] = uint8_t(0x40 | ip / 4);
        Put16At(b, 14 + 2, uint32_t(ip + tcp + s.payload));
        Put16At(b, 14 + 4, s.id);
        Put16At(b, 14 + 6, 0x4000);
        b[14 + 8] = 64;
        b[14 + 9] = 6;
        const Bytes addresses = {10, 36, 0, 1, 10, 36, 0, 2};
        std::copy(addresses.begin(), addresses.end(), b.begin() + 14 + 12);
        // Options: no-operations, then an end of the list.
        for (size_t i = 20; i < ip; ++i)
            b[14 + i] = i + 1 == ip ? 0 : 1;
        Put16At(b, 14 + 10, NaiveChecksum(std::span(b).subspan(14, ip)));
    }
    const size_t t = 14 + ip;
    Put16At(b, t, s.sourcePort);
    Put16At(b, t + 2, s.destinationPort);
    Put32At(b, t + 4, s.sequence);
    Put32At(b, t + 8, s.acknowledgement);
    b[t + 12] = uint8_t(tcp / 4 << 4);
    b[t + 13] = s.flags;
    Put16At(b, t + 14, s.window);
    // Options: timestamps in the first two words, then no-operations.
    for (size_t i = 20; i < tcp; ++i)
        b[t + i] = i == 20 ? 8 : i == 21 ? 10 : i < 30 ? uint8_t(i * 3) : 1;
    for (size_t i = 0; i < s.payload; ++i)
        b[t + tcp + i] = PayloadByte(s.sequence + uint32_t(i));
    Put16At(b, t + 16, NaiveChecksum(PseudoHeaderAndSegment(b, t, b.size(), 6)));
    return b;
}

// The header the kernel gives a segment of its own to be split into segments of size bytes:
// the TCP checksum partial, as the kernel leaves it.
inline lab::VnetHeader GsoHeader(Bytes& frame, uint16_t size) {
    const bool ipv6 = frame[12] == 0x86;
    const size_t l4 = 14 + IpHeaderBytes(frame);
    lab::VnetHeader h{};
    h.flags = lab::kVnetNeedsChecksum;
    h.gsoType = ipv6 ? lab::kVnetGsoTcpv6 : lab::kVnetGsoTcpv4;
    h.headerLength = uint16_t(l4 + size_t(frame[l4 + 12] >> 4) * 4);
    h.gsoSize = size;
    h.checksumStart = uint16_t(l4);
    h.checksumOffset = 16;
    Bytes pseudo = PseudoHeaderAndSegment(frame, l4, IpEnd(frame), 6);
    pseudo.resize(ipv6 ? 40 : 16);
    Put16At(frame, l4 + 16, uint16_t(~NaiveChecksum(pseudo)));
    return h;
}

}  // namespace fuzz
