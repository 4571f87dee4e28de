// The lab's own work on the kernel's large TCP segments: one of 64,000 bytes split into the
// adapter's frames of 1448 bytes of payload, and those 45 frames merged again for the kernel.
#include <benchmark/benchmark.h>

#include "lab/tcp_coalescer.h"
#include "lab/tcp_segmenter.h"
#include "tests/fuzz/tcp_frame_bytes.h"

namespace {

constexpr size_t kMtu = 1500;
constexpr uint16_t kSegmentSize = 1448;

fuzz::Bytes KernelSegment(lab::VnetHeader& header) {
    fuzz::TcpSegmentSpec spec;
    spec.tcpOptionWords = 3;
    spec.payload = 64000;
    spec.flags = 0x18;
    fuzz::Bytes frame = fuzz::TcpSegment(spec);
    header = fuzz::GsoHeader(frame, kSegmentSize);
    return frame;
}

void Split(benchmark::State& state) {
    lab::VnetHeader header;
    const fuzz::Bytes frame = KernelSegment(header);
    lab::FrameBatch out;
    for (auto _ : state) {
        out.count = 0;
        benchmark::DoNotOptimize(lab::SegmentFrame(header, frame, kMtu, out));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * out.count));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * frame.size()));
}

void Merge(benchmark::State& state) {
    lab::VnetHeader header;
    const fuzz::Bytes frame = KernelSegment(header);
    lab::FrameBatch split;
    lab::SegmentFrame(header, frame, kMtu, split);
    const std::vector<std::vector<uint8_t>> frames(split.taken().begin(), split.taken().end());
    lab::TcpCoalescer coalescer;
    for (auto _ : state)
        benchmark::DoNotOptimize(coalescer.coalesce(frames).data());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * frames.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * frame.size()));
}

}  // namespace

BENCHMARK(Split);
BENCHMARK(Merge);
BENCHMARK_MAIN();
