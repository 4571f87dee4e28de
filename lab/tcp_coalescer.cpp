/*
 * Walks a burst once with at most one TCP segment open for later frames to join. A frame that
 * parses and whose checksums hold joins the open segment, or closes it and opens its own; any
 * other frame closes it and goes out untouched, so the writes keep the frames' order. Bytes are
 * copied only once a second frame joins, into buffers kept from call to call; other writes point
 * into the caller's frames.
 */
#include "lab/tcp_coalescer.h"

#include <algorithm>
#include <optional>

#include "lab/cache_prefetch.h"
#include "lab/internet_checksum.h"

namespace lab {
namespace {

using namespace wire;

// Flags that end a merge when they come, and those that keep a segment out of any.
constexpr uint8_t kEndingFlags = kTcpFin | kTcpPsh;
constexpr uint8_t kAloneFlags = kTcpSyn | kTcpRst | kTcpUrg;

constexpr VnetHeader kAsItCame{};
constexpr VnetHeader kChecked = {kVnetDataValid, kVnetGsoNone, 0, 0, 0, 0};

bool Same(std::span<const uint8_t> a, std::span<const uint8_t> b, size_t from, size_t to) {
    return std::equal(a.begin() + static_cast<ptrdiff_t>(from),
                      a.begin() + static_cast<ptrdiff_t>(to),
                      b.begin() + static_cast<ptrdiff_t>(from));
}

// Whether two segments' headers (of the same lengths) differ only in what changes from one
// segment of a flow to the next: lengths, IPv4 id, checksums, sequence number, push, fin and
// the congestion window reduced, which only a first segment may carry.
bool SameFlowHeaders(std::span<const uint8_t> a, std::span<const uint8_t> b,
                     const TcpFrame& parts) {
    // The ranges leave out just the fields that may differ: for IPv4 bytes 2 to 5 (total length,
    // id) and 10 to 11 (checksum), for IPv6 bytes 4 to 5. IPv4 options lie between the addresses
    // and the TCP header, so they are compared too.
    const size_t ip = kEthernetHeader, tcp = parts.tcp;
    const bool ipSame = parts.ipv6 ? Same(a, b, ip, ip + kIpv6PayloadLengthAt) &&
                                         Same(a, b, ip + kIpv6NextHeaderAt, tcp)
                                   : Same(a, b, ip, ip + kIpv4TotalLengthAt) &&
                                         Same(a, b, ip + kIpv4FragmentAt, ip + kIpv4ChecksumAt) &&
                                         Same(a, b, ip + kIpv4SourceAt, tcp);
    const auto flags = [&](std::span<const uint8_t> f) {
        return static_cast<uint8_t>(f[tcp + kTcpFlagsAt] & ~(kEndingFlags | kTcpCwr));
    };
    return Same(a, b, 0, ip) && ipSame && Same(a, b, tcp, tcp + kTcpSequenceAt) &&
           Same(a, b, tcp + kTcpAcknowledgementAt, tcp + kTcpFlagsAt) && flags(a) == flags(b) &&
           Same(a, b, tcp + kTcpFlagsAt + 1, tcp + kTcpChecksumAt) &&
           Same(a, b, tcp + kTcpChecksumAt + 2, parts.payload);
}

}  // namespace

std::span<const TapWrite> TcpCoalescer::coalesce(std::span<const std::vector<uint8_t>> frames) {
    writes_.clear();
    mergedCount_ = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        const std::vector<uint8_t>& frame = frames[i];
        // The frames come from another thread's core: the next one's lines are asked for
        // while this one is checked.
        if (i + 1 < frames.size())
            PrefetchForReading(frames[i + 1].data(), frames[i + 1].size());
        const std::optional<TcpFrame> parts = ParseTcpFrame(frame);
        const bool valid = parts && ChecksumsValid(frame, *parts);
        if (valid && joins(frame, *parts)) {
            join(frame, *parts);
            continue;
        }
        // Closed before this frame's own write is added, or the frame would overtake the segment
        // that came before it.
        close();
        if (!valid)
            writes_.push_back({kAsItCame, frame, 1});
        else
            start(frame, *parts);
    }
    close();
    return writes_;
}

void TcpCoalescer::start(const std::vector<uint8_t>& frame, const TcpFrame& parts) {
    const uint8_t flags = frame[parts.tcp + kTcpFlagsAt];
    // The next sequence number wraps at 32 bits as TCP's does. A segment with a push, a fin or one
    // of the alone flags, or without payload, starts out ended, so it is written by itself.
    open_ =
        Open{&frame,
             parts,
             nullptr,
             1,
             parts.payloadBytes(),
             parts.payloadBytes(),
             static_cast<uint32_t>(Get32(frame, parts.tcp + kTcpSequenceAt) + parts.payloadBytes()),
             (flags & (kEndingFlags | kAloneFlags)) != 0 || parts.payloadBytes() == 0};
}

bool TcpCoalescer::joins(std::span<const uint8_t> frame, const TcpFrame& parts) const {
    const Open& o = open_;
    // The lastSize test lets a short segment be only the last: after 1460 and 1460 bytes a 500
    // byte one joins, then nothing more. The kernel cuts the merged segment at multiples of size,
    // so a short one in the middle would shift the later boundaries.
    if (!o.first || o.ended || o.lastSize != o.size || parts.ipv6 != o.parts.ipv6 ||
        parts.payload != o.parts.payload || parts.payloadBytes() == 0 ||
        parts.payloadBytes() > o.size)
        return false;
    const uint8_t flags = frame[parts.tcp + kTcpFlagsAt];
    // The length as its IP field will hold it, which counts the header for IPv4 but not for IPv6.
    // With 20 byte headers and 1460 byte payloads, 44 segments make 40 + 64240 = 64280; a 45th
    // full one would make 65740, past 65535, and is refused.
    const size_t ipLength = (parts.ipv6 ? 0 : parts.ipHeaderBytes()) + (o.parts.end - o.parts.tcp) +
                            (o.frames - 1) * o.size + parts.payloadBytes();
    return (flags & (kAloneFlags | kTcpCwr)) == 0 && ipLength <= kIpLengthMost &&
           Get32(frame, parts.tcp + kTcpSequenceAt) == o.nextSequence &&
           SameFlowHeaders(*o.first, frame, parts);
}

void TcpCoalescer::join(std::span<const uint8_t> frame, const TcpFrame& parts) {
    Open& o = open_;
    if (!o.merged) {
        // Growing merged_ moves its vectors but not their bytes, so spans already in writes_ stay
        // valid, and the open segment has no pointer into it yet.
        if (mergedCount_ == merged_.size())
            merged_.emplace_back();
        o.merged = &merged_[mergedCount_++];
        // Copied only up to the IP packet's end: Ethernet padding left in would land between the
        // two payloads.
        o.merged->assign(o.first->begin(), o.first->begin() + static_cast<ptrdiff_t>(o.parts.end));
    }
    o.merged->insert(o.merged->end(), frame.begin() + static_cast<ptrdiff_t>(parts.payload),
                     frame.begin() + static_cast<ptrdiff_t>(parts.end));
    const uint8_t flags = frame[parts.tcp + kTcpFlagsAt];
    (*o.merged)[parts.tcp + kTcpFlagsAt] |= flags & kEndingFlags;
    ++o.frames;
    o.lastSize = parts.payloadBytes();
    o.nextSequence += static_cast<uint32_t>(o.lastSize);
    o.ended = (flags & kEndingFlags) != 0;
}

// A merged segment goes with its IP lengths and header checksum set and its TCP checksum
// partial: the pseudo-header's sum, which the kernel takes as checked.
void TcpCoalescer::close() {
    Open& o = open_;
    if (!o.first)
        return;
    if (!o.merged) {
        writes_.push_back({kChecked, *o.first, 1});
        open_ = Open{};
        return;
    }
    const std::span<uint8_t> segment(*o.merged);
    const std::span<uint8_t> ip = segment.subspan(kEthernetHeader);
    // Fits 16 bits because joins() has held the IP length to 65535.
    const auto tcpLength = static_cast<uint16_t>(segment.size() - o.parts.tcp);
    if (o.parts.ipv6) {
        Put16(ip, kIpv6PayloadLengthAt, tcpLength);
    } else {
        Put16(ip, kIpv4TotalLengthAt, static_cast<uint16_t>(o.parts.ipHeaderBytes() + tcpLength));
        Put16(ip, kIpv4ChecksumAt, 0);
        Put16(ip, kIpv4ChecksumAt,
              static_cast<uint16_t>(~Fold(AddWords(ip.first(o.parts.ipHeaderBytes())))));
    }
    // Left without the complement: whoever completes it adds up the segment, this field included,
    // and complements that sum.
    Put16(segment, o.parts.tcp + kTcpChecksumAt, Fold(o.parts.pseudoHeaderSum(segment, tcpLength)));
    VnetHeader header{};
    header.flags = kVnetNeedsChecksum;
    header.gsoType = o.parts.ipv6 ? kVnetGsoTcpv6 : kVnetGsoTcpv4;
    header.headerLength = static_cast<uint16_t>(o.parts.payload);
    header.gsoSize = static_cast<uint16_t>(o.size);
    header.checksumStart = static_cast<uint16_t>(o.parts.tcp);
    header.checksumOffset = static_cast<uint16_t>(kTcpChecksumAt);
    writes_.push_back({header, segment, o.frames});
    open_ = Open{};
}

}  // namespace lab
