// The lab's TAP path frame by frame (root): a TAP interface of the lab's kind, created with NAPI,
// in a network namespace of its own. Writing: frames the lab hands to its TapWriter until the
// writer's thread has written them all. Reading: frames the kernel sends on the interface (from
// a packet socket inside the namespace) until the lab's side has taken them all from its
// TapReader. Wired: the access point's frames for the wire, each converted to Ethernet II by
// WiredTap and written to its interface. 1514-byte frames of the lab's EtherType, which no
// protocol of the kernel takes, so the kernel's part is the interface's own.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "emulator/radio/access_point.h"
#include "emulator/radio/medium.h"
#include "lab/lab_names.h"
#include "lab/net_namespace.h"
#include "lab/tap_interface.h"
#include "lab/tap_reader.h"
#include "lab/tap_writer.h"
#include "lab/wired_tap.h"

namespace {

constexpr size_t kFrameBytes = 1514;
constexpr size_t kBurst = 64;
constexpr size_t kMtu = kFrameBytes - 14;
constexpr std::array<uint8_t, 6> kStation = {0x02, 0x57, 0x36, 0x00, 0x00, 0x01};
constexpr emulator::MacAddress kBssid = {0x02, 0x4C, 0x41, 0x42, 0x00, 0x01};

std::vector<uint8_t> LabFrame(const std::array<uint8_t, 6>& destination) {
    std::vector<uint8_t> frame(kFrameBytes, 0x5A);
    std::copy(destination.begin(), destination.end(), frame.begin());
    std::copy(kStation.begin(), kStation.end(), frame.begin() + 6);
    frame[12] = 0x88;
    frame[13] = 0xB5;
    return frame;
}

// The interface "kran1" in the namespace "<prefix>1", and the wired side, as the lab sets
// them up.
struct TapSetup {
    std::unique_ptr<lab::LabNames> names;
    lab::NetNamespace netns;
    std::unique_ptr<lab::TapInterface> tap;
    emulator::Medium medium;
    std::unique_ptr<emulator::AccessPoint> accessPoint;
    lab::FramesArrived wireArrived;
    std::unique_ptr<lab::WiredTap> wire;
    std::string error;

    bool start() {
        names = lab::LabNames::claim("w36xtb", error);
        if (!names || !netns.create(names->adapterNamespace(1), error))
            return false;
        tap = lab::TapInterface::create(lab::LabNames::passingName(1), error);
        if (!tap || !tap->setAddress(kStation, error) ||
            !netns.adopt(tap->name(), lab::LabNames::adapterInterface(1), "10.39.0.1/24", error))
            return false;
        tap->renamed(lab::LabNames::adapterInterface(1));
        tap->setCarrier(true);
        accessPoint = std::make_unique<emulator::AccessPoint>(medium, kBssid, "LabNet", 6);
        wire = lab::WiredTap::create(*accessPoint, *names, "10.39.0.254/24", wireArrived.fd(), kMtu,
                                     error);
        return wire != nullptr;
    }
};

TapSetup& Setup() {
    static TapSetup setup;
    return setup;
}

// A packet socket on the interface, opened inside its namespace by a thread of its own (a
// namespace is a thread's), which the socket keeps.
int PacketSocketIn(const std::string& netnsName, const std::string& interface, int& index) {
    int fd = -1;
    std::thread([&] {
        const int ns = ::open(("/run/netns/" + netnsName).c_str(), O_RDONLY | O_CLOEXEC);
        if (ns < 0 || ::setns(ns, CLONE_NEWNET) != 0)
            return;
        ::close(ns);
        index = static_cast<int>(::if_nametoindex(interface.c_str()));
        fd = ::socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0);
    }).join();
    return fd;
}

void TapWrite(benchmark::State& state) {
    lab::TapInterface& tap = *Setup().tap;
    lab::TapWriter writer(tap);
    const std::vector<uint8_t> frame = LabFrame({0x02, 0, 0, 0, 0, 0x99});
    uint64_t handed = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < kBurst; ++i)
            writer.deliver(frame);
        writer.flush();
        handed += kBurst;
        while (writer.written() + writer.drops() < handed)
            std::this_thread::yield();
    }
    state.SetItemsProcessed(static_cast<int64_t>(handed));
    state.counters["drops"] = static_cast<double>(writer.drops());
}

void TapRead(benchmark::State& state) {
    TapSetup& s = Setup();
    lab::FramesArrived arrived;
    lab::TapReader reader(*s.tap, arrived.fd(), kMtu);
    int index = 0;
    const int sender = PacketSocketIn(s.netns.name(), lab::LabNames::adapterInterface(1), index);
    if (sender < 0) {
        state.SkipWithError("no packet socket in the namespace");
        return;
    }
    sockaddr_ll to{};
    to.sll_family = AF_PACKET;
    to.sll_ifindex = index;
    to.sll_halen = 6;
    std::copy(kStation.begin(), kStation.end(), to.sll_addr);
    const std::vector<uint8_t> frame = LabFrame(kStation);
    uint64_t taken = 0, sent = 0;
    reader.take();
    for (auto _ : state) {
        for (size_t i = 0; i < kBurst; ++i)
            sent += ::sendto(sender, frame.data(), frame.size(), 0,
                             reinterpret_cast<const sockaddr*>(&to), sizeof to) > 0;
        while (taken < sent) {
            pollfd wake = {arrived.fd(), POLLIN, 0};
            if (::poll(&wake, 1, 100) <= 0)
                break;
            arrived.clear();
            taken += reader.take().size();
        }
    }
    ::close(sender);
    // The kernel's own frames on the interface (neighbour discovery) are taken too.
    state.SetItemsProcessed(static_cast<int64_t>(sent));
}

// The access point's frames for the wire: a body in RFC 1042 form to Ethernet II, written.
void WiredFromAir(benchmark::State& state) {
    lab::WiredTap& wire = *Setup().wire;
    std::vector<uint8_t> body = {0xAA, 0xAA, 0x03, 0, 0, 0, 0x88, 0xB5};
    body.resize(kFrameBytes - 14 + 8, 0x5A);
    const emulator::MacAddress destination = {0x02, 0, 0, 0, 0, 0x99};
    const uint64_t before = wire.written() + wire.drops();
    uint64_t handed = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < kBurst; ++i)
            wire.fromAir(destination, kStation, body);
        wire.flush();
        handed += kBurst;
        while (wire.written() + wire.drops() < before + handed)
            std::this_thread::yield();
    }
    state.SetItemsProcessed(static_cast<int64_t>(handed));
}

}  // namespace

int main(int argc, char** argv) {
    if (::geteuid() != 0) {
        std::fprintf(stderr, "tap_path_bench: needs root (TAP, namespaces)\n");
        return 1;
    }
    if (!Setup().start()) {
        std::fprintf(stderr, "tap_path_bench: %s\n", Setup().error.c_str());
        return 1;
    }
    benchmark::RegisterBenchmark("TapWrite", TapWrite)->UseRealTime();
    benchmark::RegisterBenchmark("TapRead", TapRead)->UseRealTime();
    benchmark::RegisterBenchmark("WiredFromAir", WiredFromAir)->UseRealTime();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
