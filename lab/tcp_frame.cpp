/*
 * Finds where the TCP header, its payload and the IP packet end in an Ethernet frame, and checks
 * the checksums over those parts. The parse tests each length before it reads what lies behind it,
 * so the offsets it returns are within the frame. The other methods rely on this and test nothing
 * again: they need the same frame, or one with the same header layout.
 */
#include "lab/tcp_frame.h"

#include "lab/internet_checksum.h"

namespace lab {

using namespace wire;

std::span<const uint8_t> TcpFrame::source(std::span<const uint8_t> frame) const {
    return ipv6 ? frame.subspan(kEthernetHeader + kIpv6SourceAt, kIpv6AddressBytes)
                : frame.subspan(kEthernetHeader + kIpv4SourceAt, kIpv4AddressBytes);
}

std::span<const uint8_t> TcpFrame::destination(std::span<const uint8_t> frame) const {
    return ipv6 ? frame.subspan(kEthernetHeader + kIpv6DestinationAt, kIpv6AddressBytes)
                : frame.subspan(kEthernetHeader + kIpv4DestinationAt, kIpv4AddressBytes);
}

uint64_t TcpFrame::pseudoHeaderSum(std::span<const uint8_t> frame, uint32_t tcpLength) const {
    return PseudoHeaderSum(source(frame), destination(frame), kProtocolTcp, tcpLength);
}

std::optional<TcpFrame> ParseTcpFrame(std::span<const uint8_t> frame) {
    if (frame.size() < kEthernetHeader + kIpv4Least)
        return std::nullopt;
    TcpFrame parts;
    const std::span<const uint8_t> ip = frame.subspan(kEthernetHeader);
    const uint16_t type = Get16(frame, kEtherTypeAt);
    if (type == kEtherTypeIpv4) {
        // The low nibble counts 32-bit words: 0x45 gives 5 * 4 = 20 bytes.
        const size_t headerBytes = size_t(ip[0] & 0x0F) * 4;
        const size_t total = Get16(ip, kIpv4TotalLengthAt);
        const uint16_t fragment = Get16(ip, kIpv4FragmentAt);
        // Of the fragment field only the don't-fragment bit may be set; more-fragments or an
        // offset would mean that the TCP segment is not whole.
        if (ip[0] >> 4 != 4 || headerBytes < kIpv4Least || total < headerBytes ||
            total > ip.size() || ip[kIpv4ProtocolAt] != kProtocolTcp ||
            (fragment & ~kIpv4DontFragment) != 0)
            return std::nullopt;
        parts.tcp = kEthernetHeader + headerBytes;
        parts.end = kEthernetHeader + total;
    } else if (type == kEtherTypeIpv6) {
        if (ip.size() < kIpv6Header || ip[0] >> 4 != 6 || ip[kIpv6NextHeaderAt] != kProtocolTcp)
            return std::nullopt;
        const size_t payload = Get16(ip, kIpv6PayloadLengthAt);
        if (kIpv6Header + payload > ip.size())
            return std::nullopt;
        parts.ipv6 = true;
        parts.tcp = kEthernetHeader + kIpv6Header;
        parts.end = parts.tcp + payload;
    } else {
        return std::nullopt;
    }
    // An IP length may leave less than a TCP header, such as an IPv6 payload of 0, so this comes
    // before the header's length byte is read.
    if (parts.end < parts.tcp + kTcpLeast)
        return std::nullopt;
    const size_t tcpBytes = size_t(frame[parts.tcp + kTcpOffsetAt] >> 4) * 4;
    if (tcpBytes < kTcpLeast || parts.tcp + tcpBytes > parts.end)
        return std::nullopt;
    parts.payload = parts.tcp + tcpBytes;
    return parts;
}

bool ChecksumsValid(std::span<const uint8_t> frame, const TcpFrame& parts) {
    if (!parts.ipv6 &&
        Fold(AddWords(frame.subspan(kEthernetHeader, parts.ipHeaderBytes()))) != 0xFFFF)
        return false;
    // The sum includes the stored checksum, so a correct segment folds to 0xFFFF. Padding behind
    // the packet's end stays out.
    const auto segment = frame.subspan(parts.tcp, parts.end - parts.tcp);
    return Fold(AddWords(segment, parts.pseudoHeaderSum(frame, uint32_t(segment.size())))) ==
           0xFFFF;
}

}  // namespace lab
