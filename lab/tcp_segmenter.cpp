/*
 * Turns one frame from the kernel into finished frames at the end of a batch. A frame without
 * segmentation is copied and, if asked, its checksum completed; a TCP segment is cut by payload,
 * each piece getting a copy of the headers that is then corrected for its place. The limits are
 * tested before the first piece is added, so a refusal leaves the batch's count as it was.
 */
#include "lab/tcp_segmenter.h"

#include <algorithm>
#include <optional>

#include "lab/internet_checksum.h"
#include "lab/tcp_frame.h"

namespace lab {
namespace {

using namespace wire;

// The kernel left the pseudo-header's sum in the field at start + offset; the bytes from
// start on complete it.
bool CompleteChecksum(std::span<uint8_t> frame, size_t start, size_t offset) {
    // start is tested against the size before it is subtracted, as the unsigned difference would
    // wrap.
    if (start < kEthernetHeader || start > frame.size() || offset + 2 > frame.size() - start)
        return false;
    Put16(frame, start + offset, static_cast<uint16_t>(~Fold(AddWords(frame.subspan(start)))));
    return true;
}

// The index-th piece of the kernel's segment, whose payload starts at offset in the
// segment's: its lengths, IPv4 id, sequence number, flags and checksums.
void FinishSegment(std::span<uint8_t> segment, const TcpFrame& parts, size_t index, size_t offset,
                   bool last) {
    const std::span<uint8_t> ip = segment.subspan(kEthernetHeader);
    const std::span<uint8_t> tcp = segment.subspan(parts.tcp);
    const auto tcpLength = static_cast<uint16_t>(tcp.size());
    if (parts.ipv6) {
        Put16(ip, kIpv6PayloadLengthAt, tcpLength);
    } else {
        const size_t ipHeader = parts.ipHeaderBytes();
        Put16(ip, kIpv4TotalLengthAt, static_cast<uint16_t>(ipHeader + tcpLength));
        // The pieces' ids count up from the kernel's and wrap at 16 bits, so each piece is a
        // packet of its own.
        Put16(ip, kIpv4IdAt, static_cast<uint16_t>(Get16(ip, kIpv4IdAt) + index));
        Put16(ip, kIpv4ChecksumAt, 0);
        Put16(ip, kIpv4ChecksumAt, static_cast<uint16_t>(~Fold(AddWords(ip.first(ipHeader)))));
    }
    Put32(tcp, kTcpSequenceAt, static_cast<uint32_t>(Get32(tcp, kTcpSequenceAt) + offset));
    // Fin and push belong behind the last byte of the data, so only the last piece keeps them; the
    // congestion window reduced flag stays on the first alone.
    if (!last)
        tcp[kTcpFlagsAt] &= static_cast<uint8_t>(~(kTcpFin | kTcpPsh));
    if (index != 0)
        tcp[kTcpFlagsAt] &= static_cast<uint8_t>(~kTcpCwr);
    // The copied header still holds the kernel's partial sum, which would otherwise be counted in.
    Put16(tcp, kTcpChecksumAt, 0);
    const uint64_t sum = AddWords(tcp, parts.pseudoHeaderSum(segment, tcpLength));
    Put16(tcp, kTcpChecksumAt, static_cast<uint16_t>(~Fold(sum)));
}

}  // namespace

bool SegmentFrame(const VnetHeader& header, std::span<const uint8_t> frame, size_t mtu,
                  FrameBatch& out) {
    if (frame.size() < kEthernetHeader)
        return false;
    const unsigned kind = header.gsoType & ~kVnetGsoEcn;
    if (kind == kVnetGsoNone) {
        if (frame.size() > kEthernetHeader + mtu)
            return false;
        std::vector<uint8_t>& copy = out.add();
        copy.assign(frame.begin(), frame.end());
        if ((header.flags & kVnetNeedsChecksum) &&
            !CompleteChecksum(copy, header.checksumStart, header.checksumOffset)) {
            // Takes the copy back out of the batch by its count alone.
            --out.count;
            return false;
        }
        return true;
    }
    if (kind != kVnetGsoTcpv4 && kind != kVnetGsoTcpv6)
        return false;
    const std::optional<TcpFrame> parts = ParseTcpFrame(frame);
    if (!parts || parts->ipv6 != (kind == kVnetGsoTcpv6))
        return false;
    const size_t size = header.gsoSize;
    const size_t headers = parts->payload;
    const size_t payload = parts->payloadBytes();
    // With 54 bytes of headers and an MTU of 1500, a size of 1460 just fits: 40 + 1460. A payload
    // of 4000 then needs 3999 / 1460 + 1 = 3 pieces. The tests for zero come first, as the
    // division and the subtraction rely on them.
    if (size == 0 || headers - kEthernetHeader + size > mtu || payload == 0 ||
        (payload - 1) / size + 1 > kSegmentsMost)
        return false;
    // For the payload of 4000 the offsets are 0, 1460 and 2920, and the pieces hold 1460, 1460 and
    // 1080 bytes; the last is known by its end meeting the payload's.
    for (size_t offset = 0, index = 0; offset < payload; offset += size, ++index) {
        const size_t bytes = std::min(size, payload - offset);
        std::vector<uint8_t>& segment = out.add();
        const auto piece = frame.begin() + static_cast<ptrdiff_t>(headers + offset);
        segment.assign(frame.begin(), frame.begin() + static_cast<ptrdiff_t>(headers));
        segment.insert(segment.end(), piece, piece + static_cast<ptrdiff_t>(bytes));
        FinishSegment(segment, *parts, index, offset, offset + bytes == payload);
    }
    return true;
}

}  // namespace lab
