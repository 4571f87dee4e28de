// The kernel's large TCP segments split into an adapter's frames, and an adapter's frames
// merged again for the kernel: what a receiving host would take of them, checked by its own
// sums byte by byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lab/tcp_coalescer.h"
#include "lab/tcp_segmenter.h"
#include "tests/fuzz/tcp_frame_bytes.h"

namespace {

using fuzz::Bytes;
using fuzz::TcpSegmentSpec;

// The limit counts the IP packet without its Ethernet header, so a full frame may be 14 + 1500 =
// 1514 bytes. The largest payload per piece follows from it: 1500 - 20 - 32 = 1448 for IPv4 with
// 12 bytes of TCP options.
constexpr size_t kMtu = 1500;
constexpr uint8_t kFin = 0x01, kSyn = 0x02, kPsh = 0x08, kAck = 0x10, kUrg = 0x20, kEce = 0x40,
                  kCwr = 0x80;

// The outcome of one call of the segmenter. frames() is a view into batch, so the Frames object
// has to outlive any use of it.
struct Frames {
    lab::FrameBatch batch;
    bool ok = false;
    std::span<const std::vector<uint8_t>> frames() const { return batch.taken(); }
};

Frames Segment(const lab::VnetHeader& header, const Bytes& frame, size_t mtu = kMtu) {
    Frames f;
    f.ok = lab::SegmentFrame(header, frame, mtu, f.batch);
    return f;
}

// Offset of the TCP header: the 14 bytes of Ethernet and then the IP header, whose length is read
// from the frame because IPv4 options can stretch it from 20 to 60 bytes.
size_t TcpAt(const Bytes& f) {
    return 14 + fuzz::IpHeaderBytes(f);
}
uint32_t SequenceOf(const Bytes& f) {
    const size_t t = TcpAt(f);
    // The bytes are widened before the shift: a byte of 0x80 or more, promoted to int and shifted
    // by 24, would not fit a signed int.
    return uint32_t(f[t + 4]) << 24 | uint32_t(f[t + 5]) << 16 | uint32_t(f[t + 6]) << 8 | f[t + 7];
}
uint8_t FlagsOf(const Bytes& f) {
    return f[TcpAt(f) + 13];
}
size_t PayloadAt(const Bytes& f) {
    // The top four bits of byte 12 give the TCP header's length in words of four bytes, so 0x80
    // means 8 words, and the payload starts 32 bytes after the TCP header does.
    return TcpAt(f) + size_t(f[TcpAt(f) + 12] >> 4) * 4;
}

// One large segment and what it should become: size is the payload asked for per piece, and frames
// the number of pieces, which is the payload divided by size and rounded up.
struct SplitCase {
    std::string name;
    TcpSegmentSpec spec;
    uint16_t size;
    size_t frames;
};

class SplitsTheKernelsSegment : public testing::TestWithParam<SplitCase> {};

// Every piece: no larger than the MTU, the same headers but for lengths, id, sequence and
// flags, right checksums, and together the whole payload in order.
TEST_P(SplitsTheKernelsSegment, IntoFramesAReceiverTakes) {
    const SplitCase& c = GetParam();
    Bytes big = fuzz::TcpSegment(c.spec);
    const lab::VnetHeader header = fuzz::GsoHeader(big, c.size);
    const Frames out = Segment(header, big);
    // These two stop the test on failure, since the loop below indexes c.frames entries of the
    // result.
    ASSERT_TRUE(out.ok);
    ASSERT_EQ(out.frames().size(), c.frames);
    const size_t headers = PayloadAt(big);
    Bytes payload;
    for (size_t i = 0; i < c.frames; ++i) {
        const Bytes& f = out.frames()[i];
        SCOPED_TRACE("frame " + std::to_string(i));
        const bool last = i + 1 == c.frames;
        EXPECT_LE(f.size(), 14 + kMtu);
        EXPECT_EQ(fuzz::IpEnd(f), f.size());
        EXPECT_TRUE(fuzz::TcpChecksumsRight(f));
        // The last piece takes what is left: for 64000 bytes at 1448, frames 0 to 43 carry 63712
        // bytes and frame 44 the other 288. An exact multiple leaves a full last piece, not an
        // empty one more.
        EXPECT_EQ(f.size() - headers, last ? c.spec.payload - i * c.size : c.size);
        EXPECT_EQ(SequenceOf(f), uint32_t(c.spec.sequence + i * c.size));
        // FIN and PSH speak of the end of the data, so they stay on the last piece; CWR is a
        // one-time signal and stays on the first. Other flags, such as ACK and ECE, are repeated
        // on every piece. A segment that yields one frame is both first and last and keeps its
        // flags whole.
        uint8_t flags = c.spec.flags;
        if (!last)
            flags &= uint8_t(~(kFin | kPsh));
        if (i != 0)
            flags &= uint8_t(~kCwr);
        EXPECT_EQ(FlagsOf(f), flags);
        if (!c.spec.ipv6) {
            // The id goes up by one per piece and wraps at 16 bits. IPv6 has no such field in its
            // fixed header, hence the condition.
            EXPECT_EQ(f[14 + 4] << 8 | f[14 + 5], uint16_t(c.spec.id + i));
        }
        // Addresses, ports, acknowledgement, window and options as in the kernel's segment.
        const size_t t = TcpAt(f);
        EXPECT_TRUE(std::equal(f.begin(), f.begin() + 14, big.begin()));
        // The comparison starts at the addresses, at byte 12 of an IPv4 header or byte 8 of an
        // IPv6 one, and so leaves out the length, id and header checksum, which differ from the
        // large segment's. It runs through any IPv4 options up to the TCP header.
        EXPECT_TRUE(std::equal(f.begin() + (c.spec.ipv6 ? 14 + 8 : 14 + 12), f.begin() + t,
                               big.begin() + (c.spec.ipv6 ? 14 + 8 : 14 + 12)));
        EXPECT_TRUE(std::equal(f.begin() + t + 8, f.begin() + t + 12, big.begin() + t + 8));
        EXPECT_TRUE(std::equal(f.begin() + t + 14, f.begin() + t + 16, big.begin() + t + 14));
        // Bytes 16 and 17, the checksum, are skipped because it is new for each piece; the urgent
        // pointer and the options after it must match.
        EXPECT_TRUE(std::equal(f.begin() + t + 18, f.begin() + headers, big.begin() + t + 18));
        payload.insert(payload.end(), f.begin() + headers, f.end());
    }
    // With both ends given, std::equal also compares the lengths, so a missing or doubled tail
    // fails here too.
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), big.begin() + headers, big.end()));
}

// Options are counted in words of four bytes: tcpWords of 3 gives 12 bytes and a TCP header of 32.
// Fields not set here, such as ports, sequence and id, keep the defaults of TcpSegmentSpec.
TcpSegmentSpec Spec(bool ipv6, size_t ipWords, size_t tcpWords, size_t payload, uint8_t flags) {
    TcpSegmentSpec s;
    s.ipv6 = ipv6;
    s.ipOptionWords = ipWords;
    s.tcpOptionWords = tcpWords;
    s.payload = payload;
    s.flags = flags;
    return s;
}

// Sizes sit at or under what the headers leave of the MTU. With full options on IPv4, 1500 - 60 -
// 60 = 1380, and 10000 bytes need 8 pieces; on IPv6 with 12 bytes of options, 1500 - 40 - 32 =
// 1428, and 64000 bytes need 45. The tiny sizes check counts far from the usual: 1000 pieces of
// one byte must still be accepted.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitsTheKernelsSegment,
    testing::Values(
        SplitCase{"Ipv4", Spec(false, 0, 3, 64000, kAck | kPsh), 1448, 45},
        SplitCase{"Ipv4WithOptions", Spec(false, 10, 10, 10000, kAck | kPsh | kFin), 1380, 8},
        SplitCase{"Ipv4ExactMultiple", Spec(false, 0, 0, 2 * 1460, kAck | kFin), 1460, 2},
        SplitCase{"Ipv4UnderOneSize", Spec(false, 0, 3, 700, kAck | kPsh), 1448, 1},
        SplitCase{"Ipv4CongestionFlags", Spec(false, 0, 3, 5000, kAck | kCwr | kEce | kPsh), 1448,
                  4},
        SplitCase{"Ipv4TinySize", Spec(false, 0, 0, 1000, kAck | kPsh), 1, 1000},
        SplitCase{"Ipv4IdWraps",
                  [] {
                      // Both counters wrap within three pieces of 1000 bytes: the ids run 0xFFFF,
                      // 0, 1, and the sequence numbers 0xFFFFFC00, 0xFFFFFFE8 and then 976.
                      auto s = Spec(false, 0, 0, 3000, kAck);
                      s.id = 0xFFFF;
                      s.sequence = 0xFFFFFC00;
                      return s;
                  }(),
                  1000, 3},
        SplitCase{"Ipv6", Spec(true, 0, 3, 64000, kAck | kPsh), 1428, 45},
        SplitCase{"Ipv6WithOptions", Spec(true, 0, 10, 9000, kAck | kFin | kPsh), 1400, 7},
        SplitCase{"Ipv6TinySize", Spec(true, 0, 3, 77, kAck), 7, 11}),
    [](const auto& info) { return info.param.name; });

TEST(SegmentFrame, CompletesAChecksumTheKernelLeftPartial) {
    // A UDP datagram of 100 bytes over IPv4, its checksum the pseudo-header's sum.
    Bytes udp = fuzz::TcpSegment(Spec(false, 0, 0, 80, kAck));
    // The 20 bytes of TCP header and 80 of payload are reused as the 100 bytes of the datagram.
    // Changing the protocol to 17 makes the IP header's checksum stale, so it is zeroed and then
    // summed anew over the 20 bytes; the field must be zero while it is summed.
    udp[14 + 9] = 17;
    fuzz::Put16At(udp, 14 + 10, 0);
    fuzz::Put16At(udp, 14 + 10, fuzz::NaiveChecksum(std::span(udp).subspan(14, 20)));
    fuzz::Put16At(udp, 34 + 4, 100);
    Bytes pseudo = fuzz::PseudoHeaderAndSegment(udp, 34, udp.size(), 17);
    pseudo.resize(16);
    // NaiveChecksum gives the complemented sum, ready to store. The ~ undoes that, because a
    // partial checksum holds the plain sum of the pseudo-header, to which the rest of the datagram
    // is still to be added.
    fuzz::Put16At(udp, 34 + 6, uint16_t(~fuzz::NaiveChecksum(pseudo)));
    lab::VnetHeader h{};
    h.flags = lab::kVnetNeedsChecksum;
    // The sum runs from byte 34, where the datagram starts, and is stored 6 bytes further on, at
    // byte 40, the UDP checksum's place.
    h.checksumStart = 34;
    h.checksumOffset = 6;
    const Frames out = Segment(h, udp);
    ASSERT_TRUE(out.ok);
    ASSERT_EQ(out.frames().size(), 1u);
    // Summing data together with its own correct checksum gives zero after the complement, so no
    // expected value has to be worked out.
    EXPECT_EQ(
        fuzz::NaiveChecksum(fuzz::PseudoHeaderAndSegment(out.frames()[0], 34, udp.size(), 17)), 0);
    // A short TCP segment the same way.
    Bytes ack = fuzz::TcpSegment(Spec(true, 0, 3, 0, kAck));
    lab::VnetHeader tcp = fuzz::GsoHeader(ack, 1000);
    // With the segmentation type cleared, the header asks just for the checksum. A segment without
    // payload could not pass as a segmentation request, as the NoPayload case below shows.
    tcp.gsoType = lab::kVnetGsoNone;
    const Frames acked = Segment(tcp, ack);
    ASSERT_TRUE(acked.ok);
    EXPECT_TRUE(fuzz::TcpChecksumsRight(acked.frames()[0]));
}

TEST(SegmentFrame, PassesAFrameWithNothingToDoAsItCame) {
    // 42 bytes are an Ethernet header and an ARP body of 28; 0x0806 in bytes 12 and 13 is ARP's
    // EtherType. The zeroed header asks for neither a checksum nor a split, so the frame must come
    // out byte for byte the same.
    Bytes arp(42, 0x11);
    arp[12] = 0x08;
    arp[13] = 0x06;
    const Frames out = Segment(lab::VnetHeader{}, arp);
    ASSERT_TRUE(out.ok);
    ASSERT_EQ(out.frames().size(), 1u);
    EXPECT_EQ(out.frames()[0], arp);
}

struct RefusedCase {
    std::string name;
    bool ipv6;
    // Turns a valid header and frame into the malformed pair. It is a plain function pointer, so
    // the lambdas in the table can't capture anything.
    void (*spoil)(lab::VnetHeader&, Bytes&);
};

class RefusesMalformed : public testing::TestWithParam<RefusedCase> {};

// Nothing is added to what the batch held.
TEST_P(RefusesMalformed, AndAddsNothing) {
    const RefusedCase& c = GetParam();
    Bytes frame = fuzz::TcpSegment(Spec(c.ipv6, 0, 3, 20000, kAck));
    // Unspoiled, this pair is within the limits: 20000 bytes at 1448 make 14 pieces. The refusal
    // is therefore down to what spoil changes.
    lab::VnetHeader header = fuzz::GsoHeader(frame, 1448);
    c.spoil(header, frame);
    lab::FrameBatch batch;
    // A frame is put in beforehand so that the test can tell a batch left alone from one that was
    // cleared or partly filled before the refusal.
    batch.push(Bytes(60, 1));
    EXPECT_FALSE(lab::SegmentFrame(header, frame, kMtu, batch));
    ASSERT_EQ(batch.count, 1u);
    EXPECT_EQ(batch.frames[0], Bytes(60, 1));
}

// The sizes miss by one: 52 bytes of IPv4 and TCP headers plus 1449 make 1501, as do 72 of IPv6
// plus 1429. A size of 19 would make 1053 pieces of the 20000 bytes. Among the byte edits, 0x44
// claims an IP header of 16 bytes, 0x20 at byte 20 sets the more-fragments flag, and 0x40 at byte
// 46 claims a TCP header of 16 bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusesMalformed,
    testing::Values(
        RefusedCase{"NoSize", false, [](lab::VnetHeader& h, Bytes&) { h.gsoSize = 0; }},
        RefusedCase{"SizeOverTheMtu", false, [](lab::VnetHeader& h, Bytes&) { h.gsoSize = 1449; }},
        RefusedCase{"Ipv6SizeOverTheMtu", true,
                    [](lab::VnetHeader& h, Bytes&) { h.gsoSize = 1429; }},
        RefusedCase{"TooManyPieces", false, [](lab::VnetHeader& h, Bytes&) { h.gsoSize = 19; }},
        RefusedCase{"UdpSegmentation", false,
                    [](lab::VnetHeader& h, Bytes&) { h.gsoType = lab::kVnetGsoUdp; }},
        RefusedCase{"Ipv6SegmentationOfIpv4", false,
                    [](lab::VnetHeader& h, Bytes&) { h.gsoType = lab::kVnetGsoTcpv6; }},
        RefusedCase{"Ipv4SegmentationOfIpv6", true,
                    [](lab::VnetHeader& h, Bytes&) { h.gsoType = lab::kVnetGsoTcpv4; }},
        RefusedCase{"Truncated", false, [](lab::VnetHeader&, Bytes& f) { f.resize(f.size() - 1); }},
        RefusedCase{"Ipv6Truncated", true,
                    [](lab::VnetHeader&, Bytes& f) { f.resize(f.size() - 1); }},
        RefusedCase{"OnlyEthernet", false, [](lab::VnetHeader&, Bytes& f) { f.resize(14); }},
        RefusedCase{"ShorterThanEthernet", false, [](lab::VnetHeader&, Bytes& f) { f.resize(5); }},
        RefusedCase{"IpLengthUnderItsHeader", false,
                    [](lab::VnetHeader&, Bytes& f) { fuzz::Put16At(f, 16, 19); }},
        RefusedCase{"IpHeaderTooShort", false, [](lab::VnetHeader&, Bytes& f) { f[14] = 0x44; }},
        RefusedCase{"NotIpVersion4", false, [](lab::VnetHeader&, Bytes& f) { f[14] = 0x65; }},
        RefusedCase{"Fragment", false, [](lab::VnetHeader&, Bytes& f) { f[14 + 6] = 0x20; }},
        RefusedCase{"NotTcp", false, [](lab::VnetHeader&, Bytes& f) { f[14 + 9] = 17; }},
        RefusedCase{"Ipv6ExtensionHeader", true, [](lab::VnetHeader&, Bytes& f) { f[14 + 6] = 0; }},
        RefusedCase{"TcpHeaderTooShort", false,
                    [](lab::VnetHeader&, Bytes& f) { f[34 + 12] = 0x40; }},
        RefusedCase{"TcpHeaderPastTheEnd", false,
                    [](lab::VnetHeader&, Bytes& f) {
                        // The IP length is brought into line with the shortened frame, so that the
                        // fault left is the TCP header: 0xF0 claims 60 bytes where 40 remain.
                        f.resize(34 + 40);
                        fuzz::Put16At(f, 16, 20 + 40);
                        f[34 + 12] = 0xF0;
                    }},
        RefusedCase{"NoPayload", false,
                    [](lab::VnetHeader&, Bytes& f) {
                        // Exactly the 32 bytes of TCP header remain, and the IP length agrees, so
                        // nothing is wrong but the lack of data to split.
                        f.resize(34 + 32);
                        fuzz::Put16At(f, 16, 20 + 32);
                    }},
        RefusedCase{"Vlan", false,
                    [](lab::VnetHeader&, Bytes& f) { fuzz::Put16At(f, 12, 0x8100); }},
        RefusedCase{"WholeFrameOverTheMtu", false,
                    [](lab::VnetHeader& h, Bytes&) { h.gsoType = lab::kVnetGsoNone; }},
        RefusedCase{"ChecksumPastTheEnd", false,
                    [](lab::VnetHeader& h, Bytes& f) {
                        h.gsoType = lab::kVnetGsoNone;
                        // At 100 bytes the frame fits the MTU, which leaves the checksum's place
                        // as the reason to refuse. From a start of 34, the offset of 65 leads to
                        // byte 99, the last one, and the two-byte field would need byte 100 as
                        // well.
                        f.resize(100);
                        h.checksumOffset = 100 - 34 - 1;
                    }},
        RefusedCase{"ChecksumStartPastTheEnd", false,
                    [](lab::VnetHeader& h, Bytes& f) {
                        h.gsoType = lab::kVnetGsoNone;
                        f.resize(100);
                        h.checksumStart = 0xFFFF;
                        h.checksumOffset = 0xFFFF;
                    }},
        RefusedCase{"ChecksumInTheEthernetHeader", false,
                    [](lab::VnetHeader& h, Bytes& f) {
                        h.gsoType = lab::kVnetGsoNone;
                        f.resize(100);
                        // The field would lie on bytes 2 and 3, inside the destination's Ethernet
                        // address.
                        h.checksumStart = 2;
                        h.checksumOffset = 0;
                    }}),
    [](const auto& info) { return info.param.name; });

// What the coalescer makes of a burst: per write, the frames it carries and whether it goes
// as one large segment, with checksums marked valid, or as it came.
enum class Kind { Merged, Checked, AsItCame };
struct Write {
    size_t frames;
    Kind kind;
    bool operator==(const Write&) const = default;
};

std::vector<Write> Coalesce(lab::TcpCoalescer& c, const std::vector<Bytes>& frames) {
    std::vector<Write> writes;
    // The segmentation type is looked at first, since a merged write carries a request for a
    // checksum and not the valid mark. An unmerged write is Checked only if its flags are exactly
    // kVnetDataValid; anything else counts as AsItCame.
    for (const lab::TapWrite& w : c.coalesce(frames))
        writes.push_back({w.frames, w.header.gsoType != lab::kVnetGsoNone   ? Kind::Merged
                                    : w.header.flags == lab::kVnetDataValid ? Kind::Checked
                                                                            : Kind::AsItCame});
    return writes;
}

// n segments of one stream of size bytes each, from sequence number first on.
std::vector<Bytes> Stream(bool ipv6, size_t n, size_t size, uint8_t flags = kAck,
                          uint32_t first = 1000) {
    std::vector<Bytes> frames;
    for (size_t i = 0; i < n; ++i) {
        TcpSegmentSpec s = Spec(ipv6, 0, 3, size, flags);
        // Sequence numbers follow on without a gap: at 1448 bytes from 1000 they are 1000, 2448
        // and 3896. Ids start at 100 in every call, so bursts joined from several calls have ids
        // that jump back, and the cases below expect them to merge all the same.
        s.sequence = first + uint32_t(i * size);
        s.id = uint16_t(100 + i);
        frames.push_back(fuzz::TcpSegment(s));
    }
    return frames;
}

void Refresh(Bytes& f) {
    const size_t t = TcpAt(f);
    // The checksum field is part of what is summed, so it is cleared first. Tests that alter a
    // header call this to keep the frame valid; without it the coalescer would pass the frame on
    // for its bad checksum, and the altered field would go untested.
    fuzz::Put16At(f, t + 16, 0);
    fuzz::Put16At(f, t + 16, fuzz::NaiveChecksum(fuzz::PseudoHeaderAndSegment(f, t, f.size(), 6)));
}

// A burst and the writes expected of it, in order; the frame counts of the writes add up to the
// length of the burst.
struct BurstCase {
    std::string name;
    std::vector<Bytes> (*burst)();
    std::vector<Write> writes;
};

class CoalescesABurst : public testing::TestWithParam<BurstCase> {};

TEST_P(CoalescesABurst, IntoItsWrites) {
    lab::TcpCoalescer coalescer;
    const std::vector<Bytes> burst = GetParam().burst();
    EXPECT_EQ(Coalesce(coalescer, burst), GetParam().writes);
}

// The two length cases turn on a 16-bit field. IPv4 counts its own header: 52 + 45 * 1448 = 65212
// fits in 65535, and a 46th segment would make 66660. IPv6 leaves its fixed header out: 32 + 45 *
// 1428 = 64292 fits, and one more would make 65720. The 50 frames therefore go as 45 and 5.
INSTANTIATE_TEST_SUITE_P(
    Cases, CoalescesABurst,
    testing::Values(
        BurstCase{"OneStream", [] { return Stream(false, 10, 1448); }, {{10, Kind::Merged}}},
        BurstCase{"Ipv6Stream", [] { return Stream(true, 10, 1428); }, {{10, Kind::Merged}}},
        BurstCase{"ASegmentAlone", [] { return Stream(false, 1, 1448); }, {{1, Kind::Checked}}},
        BurstCase{"AShortLastSegmentJoins",
                  [] {
                      auto s = Stream(false, 3, 1448);
                      // The 200 bytes start at 5344, right where the third segment ends. A shorter
                      // segment may close a merge, because a split at 1448 leaves a short piece in
                      // last place only.
                      auto last = Stream(false, 1, 200, kAck, 1000 + 3 * 1448);
                      s.push_back(last[0]);
                      return s;
                  },
                  {{4, Kind::Merged}}},
        BurstCase{"NothingJoinsAShortSegment",
                  [] {
                      // The next segment follows at 1200 without a gap, but the pieces before the
                      // last must share one size, so the short one goes alone and the two full
                      // ones merge.
                      auto s = Stream(false, 1, 200);
                      for (auto& f : Stream(false, 2, 1448, kAck, 1200))
                          s.push_back(f);
                      return s;
                  },
                  {{1, Kind::Checked}, {2, Kind::Merged}}},
        BurstCase{"APushEndsTheMerge",
                  [] {
                      auto s = Stream(false, 2, 1448);
                      // The segment with PSH still joins and then closes the merge; the two after
                      // it are in sequence and would otherwise have joined.
                      auto push = Stream(false, 1, 1448, kAck | kPsh, 1000 + 2 * 1448);
                      auto after = Stream(false, 2, 1448, kAck, 1000 + 3 * 1448);
                      s.push_back(push[0]);
                      s.insert(s.end(), after.begin(), after.end());
                      return s;
                  },
                  {{3, Kind::Merged}, {2, Kind::Merged}}},
        BurstCase{"AGapInTheSequence",
                  [] {
                      auto s = Stream(false, 2, 1448);
                      auto later = Stream(false, 2, 1448, kAck, 1000 + 3 * 1448);
                      s.insert(s.end(), later.begin(), later.end());
                      return s;
                  },
                  {{2, Kind::Merged}, {2, Kind::Merged}}},
        BurstCase{"AResentSegment",
                  [] {
                      auto s = Stream(false, 2, 1448);
                      // The copy starts at 2448 again while the merge expects 3896, so it is not
                      // taken as a continuation.
                      s.push_back(s[1]);
                      return s;
                  },
                  {{2, Kind::Merged}, {1, Kind::Checked}}},
        BurstCase{"AnotherFlowBetween",
                  [] {
                      auto s = Stream(false, 2, 1448);
                      TcpSegmentSpec other = Spec(false, 0, 3, 1448, kAck);
                      // The port differs while the sequence number would fit, so the flow alone
                      // keeps this frame out. The first flow's next segment then stays apart too:
                      // it is not carried back past the frame between, and the writes keep the
                      // order of arrival.
                      other.sourcePort = 40001;
                      other.sequence = 1000 + 2 * 1448;
                      s.push_back(fuzz::TcpSegment(other));
                      for (auto& f : Stream(false, 1, 1448, kAck, 1000 + 2 * 1448))
                          s.push_back(f);
                      return s;
                  },
                  {{2, Kind::Merged}, {1, Kind::Checked}, {1, Kind::Checked}}},
        BurstCase{"ANewAcknowledgement",
                  [] {
                      auto s = Stream(false, 2, 1448);
                      TcpSegmentSpec next = Spec(false, 0, 3, 1448, kAck);
                      next.sequence = 1000 + 2 * 1448;
                      // One merged segment has room for a single acknowledgement number, so a
                      // segment with a newer one starts a write of its own.
                      next.acknowledgement += 1;
                      s.push_back(fuzz::TcpSegment(next));
                      return s;
                  },
                  {{2, Kind::Merged}, {1, Kind::Checked}}},
        BurstCase{"ANewWindow",
                  [] {
                      auto s = Stream(false, 3, 1448);
                      s[2][TcpAt(s[2]) + 15] ^= 1;
                      Refresh(s[2]);
                      return s;
                  },
                  {{2, Kind::Merged}, {1, Kind::Checked}}},
        BurstCase{"ChangedOptions",
                  [] {
                      auto s = Stream(false, 3, 1448);
                      for (Bytes& f : std::span(s).subspan(1)) {
                          // Byte 25 lies among the options, which start at byte 20. Both later
                          // frames get the same change, so they differ from the first and yet
                          // match each other.
                          f[TcpAt(f) + 25] ^= 1;
                          Refresh(f);
                      }
                      return s;
                  },
                  {{1, Kind::Checked}, {2, Kind::Merged}}},
        BurstCase{"ABadTcpChecksum",
                  [] {
                      auto s = Stream(false, 4, 1448);
                      // The payload is changed without a new checksum. The bad frame goes on
                      // untouched and unmarked, and the good one after it can't join the merge
                      // across the hole.
                      s[2][PayloadAt(s[2]) + 5] ^= 0x40;
                      return s;
                  },
                  {{2, Kind::Merged}, {1, Kind::AsItCame}, {1, Kind::Checked}}},
        BurstCase{"ABadIpChecksum",
                  [] {
                      auto s = Stream(false, 2, 1448);
                      // The TTL is changed and the IP checksum left as it was, so the header no
                      // longer sums right although the TCP checksum, which doesn't cover the TTL,
                      // still does.
                      s[1][14 + 8] = 63;
                      return s;
                  },
                  {{1, Kind::Checked}, {1, Kind::AsItCame}}},
        BurstCase{"CongestionWindowReducedStartsOne",
                  [] {
                      auto s = Stream(false, 2, 1448);
                      auto cwr = Stream(false, 3, 1448, kAck | kCwr, 1000 + 2 * 1448);
                      // CWR is left on the first of the three, the way the segmenter hands it out.
                      // That frame must not join the merge before it, where its flag would end up
                      // on a later piece, but the plain segments after it may join.
                      cwr[1] = Stream(false, 1, 1448, kAck, 1000 + 3 * 1448)[0];
                      cwr[2] = Stream(false, 1, 1448, kAck, 1000 + 4 * 1448)[0];
                      s.insert(s.end(), cwr.begin(), cwr.end());
                      return s;
                  },
                  {{2, Kind::Merged}, {3, Kind::Merged}}},
        BurstCase{"SynUrgentAndEmptyStayAlone",
                  [] {
                      std::vector<Bytes> s = {fuzz::TcpSegment(Spec(false, 0, 3, 0, kSyn)),
                                              fuzz::TcpSegment(Spec(false, 0, 3, 0, kAck)),
                                              fuzz::TcpSegment(Spec(false, 0, 3, 0, kAck))};
                      // The two urgent segments are in sequence and of one size, so URG is what
                      // keeps them apart.
                      for (auto& f : Stream(false, 2, 1448, kAck | kUrg))
                          s.push_back(f);
                      return s;
                  },
                  {{1, Kind::Checked},
                   {1, Kind::Checked},
                   {1, Kind::Checked},
                   {1, Kind::Checked},
                   {1, Kind::Checked}}},
        BurstCase{"NotTcp",
                  [] {
                      Bytes arp(42, 0x11);
                      arp[12] = 0x08;
                      arp[13] = 0x06;
                      auto s = Stream(false, 2, 1448);
                      s.insert(s.begin() + 1, arp);
                      return s;
                  },
                  {{1, Kind::Checked}, {1, Kind::AsItCame}, {1, Kind::Checked}}},
        BurstCase{"NoLongerThanAnIpPacket",
                  [] { return Stream(false, 50, 1448); },
                  {{45, Kind::Merged}, {5, Kind::Merged}}},
        BurstCase{"Ipv6NoLongerThanItsPayloadLength",
                  [] { return Stream(true, 50, 1428); },
                  {{45, Kind::Merged}, {5, Kind::Merged}}},
        BurstCase{"Ipv4ThenIpv6",
                  [] {
                      auto s = Stream(false, 2, 1448);
                      // The sequence continues across the change of IP version, which leaves the
                      // version as the reason for the second write.
                      for (auto& f : Stream(true, 2, 1448, kAck, 1000 + 2 * 1448))
                          s.push_back(f);
                      return s;
                  },
                  {{2, Kind::Merged}, {2, Kind::Merged}}}),
    [](const auto& info) { return info.param.name; });

// A merged segment, split again as the kernel would if it sent it on, gives back the frames
// it was made of; the merged one carries the sums a receiver completes to the right ones.
TEST(TcpCoalescer, MergesWhatTheSegmenterSplits) {
    for (const bool ipv6 : {false, true}) {
        SCOPED_TRACE(ipv6 ? "IPv6" : "IPv4");
        // 30000 bytes at 1400 give 22 frames, the last of 600 bytes. CWR lands on the first and
        // PSH on the last, so the merged segment has to gather its flags from both ends.
        Bytes big = fuzz::TcpSegment(Spec(ipv6, 0, 3, 30000, kAck | kPsh | kCwr));
        const Frames split = Segment(fuzz::GsoHeader(big, 1400), big);
        ASSERT_TRUE(split.ok);
        const std::vector<Bytes> frames(split.frames().begin(), split.frames().end());
        lab::TcpCoalescer coalescer;
        const auto writes = coalescer.coalesce(frames);
        ASSERT_EQ(writes.size(), 1u);
        const lab::TapWrite& w = writes[0];
        EXPECT_EQ(w.frames, frames.size());
        // The merged write leaves its TCP checksum to be completed, at 16 bytes into the TCP
        // header, instead of being marked valid.
        EXPECT_EQ(w.header.flags, lab::kVnetNeedsChecksum);
        EXPECT_EQ(w.header.gsoSize, 1400);
        EXPECT_EQ(w.header.checksumStart, TcpAt(big));
        EXPECT_EQ(w.header.checksumOffset, 16);
        Bytes merged(w.frame.begin(), w.frame.end());
        EXPECT_EQ(fuzz::IpEnd(merged), merged.size());
        EXPECT_TRUE(std::equal(merged.begin() + PayloadAt(big), merged.end(),
                               big.begin() + PayloadAt(big), big.end()));
        EXPECT_EQ(FlagsOf(merged), kAck | kPsh | kCwr);
        const Frames again = Segment(w.header, merged);
        ASSERT_TRUE(again.ok);
        // Whole frames are compared below, so ids, sequence numbers, flags and checksums must all
        // survive the merge and the second split.
        ASSERT_EQ(again.frames().size(), frames.size());
        for (size_t i = 0; i < frames.size(); ++i)
            EXPECT_EQ(again.frames()[i], frames[i]) << "frame " << i;
    }
}

}  // namespace
