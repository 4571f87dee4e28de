// Frames per second through the driver: sending (the protocol's send to its completion) and
// receiving (a frame heard by the card to its indication), for one adapter of an IBSS on the
// emulated air, beside copying the same bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "lab/adapter_readout.h"
#include "lab/lab_registry.h"
#include "lab/lab_world.h"
#include "platform/ndis/owned_packet.h"
#include "platform/win32/registry/registry.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr emulator::MacAddress kPeer = {0x02, 0x57, 0x36, 0x00, 0x00, 0x99};
constexpr uint16_t kEtherType = 0x88B5;

// A station of the IBSS that only hears, or only transmits what it is given.
class Peer : public emulator::AirEndpoint {
  public:
    void hear(std::span<const uint8_t>, uint16_t) override { ++heard; }
    bool owns(const emulator::MacAddress& address) const override {
        return emulator::sameMac(address.data(), kPeer.data());
    }
    uint64_t heard = 0;
};

// One adapter that started an IBSS, with a peer beside it on the air.
class OneAdapter {
  public:
    OneAdapter() {
        if (RegistryUseDatabase(":memory:") != ERROR_SUCCESS)
            fail("no registry");
        LabParameters parameters;
        std::string error;
        if (!EnsureAdapterParameters(parameters, error))
            fail(error);
        lab::WorldOptions options = lab::builtInWorldOptions();
        options.adapters = 1;
        options.adHoc = true;
        if (!world.start(options, error) || !world.connect(error))
            fail(error);
        adapter = &world.adapters().front();
        host = world.host();
        world.medium().attach(peer, adapter->card->channel().value_or(0));
        // The IBSS the adapter started, as the management driver reads it.
        const auto current = lab::ReadAdapter(*host, *adapter->miniport, *adapter->channel).current;
        if (!current)
            fail("the adapter is in no BSS");
        std::memcpy(bssid, current->Bssid, sizeof(bssid));
    }
    ~OneAdapter() {
        world.medium().detach(peer);
        std::string report;
        world.halt(report);
    }

    static void fail(const std::string& why) {
        std::fprintf(stderr, "data_path_bench: %s\n", why.c_str());
        std::exit(1);
    }

    lab::World world;
    lab::LabAdapter* adapter = nullptr;
    ndis::Host* host = nullptr;
    Peer peer;
    uint8_t bssid[6] = {};
};

Bytes ethernetFrame(const emulator::MacAddress& to, const emulator::MacAddress& from, size_t size) {
    Bytes f(to.begin(), to.end());
    f.insert(f.end(), from.begin(), from.end());
    f.push_back(kEtherType >> 8);
    f.push_back(kEtherType & 0xFF);
    for (size_t i = f.size(); i < size; ++i)
        f.push_back(uint8_t(i));
    return f;
}

// The Ethernet frame as a station of the IBSS puts it on the air: a data frame with the
// BSSID as third address, LLC/SNAP before the EtherType.
Bytes airFrame(const emulator::MacAddress& to, const emulator::MacAddress& from,
               const uint8_t* bssid, size_t size) {
    Bytes f = {0x08, 0x00, 0x00, 0x00};
    f.insert(f.end(), to.begin(), to.end());
    f.insert(f.end(), from.begin(), from.end());
    f.insert(f.end(), bssid, bssid + 6);
    f.insert(f.end(),
             {0x00, 0x00, 0xAA, 0xAA, 0x03, 0x00, 0x00, 0x00, kEtherType >> 8, kEtherType & 0xFF});
    for (size_t i = 14; i < size; ++i)
        f.push_back(uint8_t(i));
    return f;
}

void countFrames(benchmark::State& state, size_t size) {
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * int64_t(size));
}

// One frame each way; apart, so that an instruction counter can take them alone.
[[gnu::noinline]] void sendOne(OneAdapter& lab, ndis::OwnedPacket& packet) {
    lab.host->send(*lab.adapter->miniport, packet.packet());
    lab.host->pumpInterrupts();
}

[[gnu::noinline]] void receiveOne(OneAdapter& lab, const Bytes& frame) {
    lab.world.medium().transmit(lab.peer, frame);
    lab.host->pumpInterrupts();
}

// Sends frames of the size; false when any went missing.
class Sender {
  public:
    Sender(OneAdapter& lab, size_t size)
        : lab_(lab),
          packet_(ethernetFrame(kPeer, lab.adapter->address, size), {UINT(size)}),
          completed_(lab.adapter->protocol->completions),
          heard_(lab.peer.heard) {}
    void operator()() { sendOne(lab_, packet_); }
    bool allThrough(uint64_t frames) const {
        return lab_.adapter->protocol->completions - completed_ == frames &&
               lab_.peer.heard - heard_ == frames;
    }

  private:
    OneAdapter& lab_;
    ndis::OwnedPacket packet_;
    uint64_t completed_, heard_;
};

// Has the card hear frames of the size for the adapter; false when any went missing.
class Receiver {
  public:
    Receiver(OneAdapter& lab, size_t size)
        : lab_(lab),
          frame_(airFrame(lab.adapter->address, kPeer, lab.bssid, size)),
          indicated_(lab.adapter->protocol->framesIn) {}
    void operator()() { receiveOne(lab_, frame_); }
    bool allThrough(uint64_t frames) const {
        return lab_.adapter->protocol->framesIn - indicated_ == frames;
    }

  private:
    OneAdapter& lab_;
    Bytes frame_;
    uint64_t indicated_;
};

template <typename Way>
void BM_Frames(benchmark::State& state) {
    const size_t size = size_t(state.range(0));
    OneAdapter lab;
    Way way(lab, size);
    for (auto _ : state)
        way();
    countFrames(state, size);
    if (!way.allThrough(uint64_t(state.iterations())))
        state.SkipWithError("frames went missing");
}

template <typename Way>
int countedRun(size_t size, uint64_t frames) {
    OneAdapter lab;
    Way way(lab, size);
    for (uint64_t i = 0; i < frames; ++i)
        way();
    return way.allThrough(frames) ? 0 : 1;
}

// The cost of touching the frame's bytes once, for comparison.
void BM_Copy(benchmark::State& state) {
    const size_t size = size_t(state.range(0));
    Bytes from(size, 0x5A), to(size);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), size);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    countFrames(state, size);
}

BENCHMARK(BM_Frames<Sender>)->Name("BM_Send")->Arg(60)->Arg(576)->Arg(1500);
BENCHMARK(BM_Frames<Receiver>)->Name("BM_Receive")->Arg(60)->Arg(576)->Arg(1500);
BENCHMARK(BM_Copy)->Arg(60)->Arg(576)->Arg(1500);

}  // namespace

// With "--count send|receive SIZE FRAMES", only passes that many frames, for an instruction
// counter; otherwise the benchmarks.
int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--count") {
        const std::string way = argv[2];
        const size_t size = std::stoul(argv[3]);
        const uint64_t frames = std::stoull(argv[4]);
        if (way == "send")
            return countedRun<Sender>(size, frames);
        if (way == "receive")
            return countedRun<Receiver>(size, frames);
        std::fprintf(stderr, "data_path_bench: --count send|receive SIZE FRAMES\n");
        return 2;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
