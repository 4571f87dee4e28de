// What the kernel hands a TAP interface, split into an adapter's frames, and those frames (or
// any) merged again for the kernel. The input: the MTU's low byte (the MTU from 576 on), the
// virtio-net header, the frame. Every frame made fits the MTU and, split from a TCP segment,
// has the checksums a receiver takes; every merged write splits again into the frames it was
// made of.
#include <algorithm>
#include <cstring>

#include "lab/tcp_coalescer.h"
#include "lab/tcp_frame.h"
#include "lab/tcp_segmenter.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/fuzz/tcp_frame_bytes.h"

namespace {

constexpr size_t kLeastMtu = 576;

std::vector<uint8_t> Input(uint8_t mtu, lab::VnetHeader header, const fuzz::Bytes& frame) {
    std::vector<uint8_t> b(1 + sizeof header);
    b[0] = mtu;
    std::memcpy(b.data() + 1, &header, sizeof header);
    b.insert(b.end(), frame.begin(), frame.end());
    return b;
}

// The coalescer's writes carry the frames, in their order.
void CheckWrites(std::span<const std::vector<uint8_t>> frames) {
    lab::TcpCoalescer coalescer;
    size_t next = 0;
    for (const lab::TapWrite& w : coalescer.coalesce(frames)) {
        FuzzCheck(w.frames >= 1 && next + w.frames <= frames.size(), "writes carry the frames");
        if (w.header.gsoType == lab::kVnetGsoNone) {
            FuzzCheck(w.frames == 1 && std::ranges::equal(w.frame, frames[next]),
                      "a frame on its own is written as it came");
        } else {
            lab::FrameBatch again;
            FuzzCheck(
                lab::SegmentFrame(w.header, w.frame, 0xFFFF, again) && again.count == w.frames,
                "a merged write splits again");
            for (size_t i = 0; i < again.count; ++i)
                FuzzCheck(fuzz::TcpChecksumsRight(again.frames[i]),
                          "the merged frames' checksums are right");
        }
        next += w.frames;
    }
    FuzzCheck(next == frames.size(), "every frame is written");
}

}  // namespace

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    for (const bool ipv6 : {false, true}) {
        fuzz::TcpSegmentSpec s;
        s.ipv6 = ipv6;
        s.ipOptionWords = ipv6 ? 0 : 2;
        s.tcpOptionWords = 3;
        s.payload = 4000;
        s.flags = 0x18;
        fuzz::Bytes big = fuzz::TcpSegment(s);
        const lab::VnetHeader gso = fuzz::GsoHeader(big, 1000);
        seeds.push_back(Input((1500 - kLeastMtu) / 4, gso, big));
        lab::VnetHeader partial = gso;
        partial.gsoType = lab::kVnetGsoNone;
        s.payload = 100;
        fuzz::Bytes small = fuzz::TcpSegment(s);
        fuzz::GsoHeader(small, 1000);
        seeds.push_back(Input((1500 - kLeastMtu) / 4, partial, small));
    }
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 + sizeof(lab::VnetHeader))
        return 0;
    const size_t mtu = kLeastMtu + data[0] * 4;
    lab::VnetHeader header;
    std::memcpy(&header, data + 1, sizeof header);
    const std::span<const uint8_t> frame(data + 1 + sizeof header, size - 1 - sizeof header);
    lab::FrameBatch out;
    out.push(std::vector<uint8_t>(3, 7));
    if (!lab::SegmentFrame(header, frame, mtu, out)) {
        FuzzCheck(out.count == 1, "a refusal adds nothing");
        CheckWrites(out.taken());
        return 0;
    }
    const auto made = out.taken().subspan(1);
    FuzzCheck(!made.empty(), "a frame taken makes frames");
    const bool split = (header.gsoType & ~lab::kVnetGsoEcn) != lab::kVnetGsoNone;
    for (const std::vector<uint8_t>& f : made) {
        FuzzCheck(f.size() >= 14 && f.size() <= 14 + mtu, "frames fit the MTU");
        FuzzCheck(!split || fuzz::TcpChecksumsRight(f), "split frames' checksums are right");
    }
    CheckWrites(made);
    return 0;
}
