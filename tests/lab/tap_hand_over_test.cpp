// Frames handed between the lab's threads and a TAP interface without being copied (root
// only: TAP interfaces and network namespaces): what the reader hands over and the writer
// writes arrives whole and in order while the taker keeps frames and gives back storage of
// its own, and while the queues fill; a frame the writer cannot queue is counted as dropped.
// Frames of the lab's EtherType, which no protocol of the kernel takes; the kernel's own
// frames on the interface (neighbour discovery) are passed over.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "lab/frame_batch.h"
#include "lab/lab_names.h"
#include "lab/net_namespace.h"
#include "lab/tap_interface.h"
#include "lab/tap_reader.h"
#include "lab/tap_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t kMtu = 1500;
constexpr size_t kHeader = 14;
// More than the frames a test has in flight at once.
constexpr int kKernelQueue = 8192;
constexpr uint16_t kLabEtherType = 0x88B5;
constexpr std::array<uint8_t, 6> kStation = {0x02, 0x57, 0x36, 0x00, 0x00, 0x01};
constexpr std::array<uint8_t, 6> kPeer = {0x02, 0x57, 0x36, 0x00, 0x00, 0x99};

// Names of this run's own, so that a lab or another run beside it is not disturbed.
const std::string kPrefix = "th" + std::to_string(getpid());

// Frame n: its length and every byte follow from n, so that a frame cut short, grown, moved
// or mixed with another's bytes shows.
Bytes LabFrame(uint32_t n, const std::array<uint8_t, 6>& destination) {
    Bytes frame(kHeader + 46 + (n * 337) % (kMtu - 45));
    std::copy(destination.begin(), destination.end(), frame.begin());
    std::copy(kStation.begin(), kStation.end(), frame.begin() + 6);
    frame[12] = kLabEtherType >> 8;
    frame[13] = kLabEtherType & 0xFF;
    for (size_t i = 0; i < 4; ++i)
        frame[kHeader + i] = static_cast<uint8_t>(n >> (24 - 8 * i));
    for (size_t i = kHeader + 4; i < frame.size(); ++i)
        frame[i] = static_cast<uint8_t>(n * 7 + i);
    return frame;
}

bool IsLabFrame(std::span<const uint8_t> frame) {
    return frame.size() >= kHeader + 4 && frame[12] == kLabEtherType >> 8 &&
           frame[13] == (kLabEtherType & 0xFF);
}

uint32_t NumberOf(std::span<const uint8_t> frame) {
    return uint32_t(frame[kHeader]) << 24 | uint32_t(frame[kHeader + 1]) << 16 |
           uint32_t(frame[kHeader + 2]) << 8 | frame[kHeader + 3];
}

// The lab frames among those seen are frames 0, 1, ... of their destination, each whole.
void ExpectInOrderAndWhole(const std::vector<Bytes>& seen, size_t count,
                           const std::array<uint8_t, 6>& destination) {
    size_t next = 0;
    for (const Bytes& frame : seen) {
        if (!IsLabFrame(frame))
            continue;
        ASSERT_LT(next, count) << "more frames than were sent";
        ASSERT_EQ(NumberOf(frame), next) << "a frame lost or out of order";
        ASSERT_EQ(frame, LabFrame(static_cast<uint32_t>(next), destination))
            << "frame " << next << " changed on the way";
        ++next;
    }
    EXPECT_EQ(next, count);
}

// The interface "kran1" in a namespace of its own, as the lab sets it up, and a packet socket
// on it inside the namespace.
class TapHandOver : public testing::Test {
  protected:
    void SetUp() override {
        if (geteuid() != 0)
            GTEST_SKIP() << "TAP interfaces and network namespaces need root";
        std::string error;
        names_ = lab::LabNames::claim(kPrefix, error);
        ASSERT_NE(names_, nullptr) << error;
        ASSERT_TRUE(netns_.create(names_->adapterNamespace(1), error)) << error;
        tap_ = lab::TapInterface::create(lab::LabNames::passingName(1), error);
        ASSERT_NE(tap_, nullptr) << error;
        ASSERT_TRUE(tap_->setAddress(kStation, error)) << error;
        ASSERT_TRUE(
            netns_.adopt(tap_->name(), lab::LabNames::adapterInterface(1), "10.41.0.1/24", error))
            << error;
        tap_->renamed(lab::LabNames::adapterInterface(1));
        tap_->setCarrier(true);
        // A namespace is a thread's: the socket is opened by a thread that enters it.
        std::thread([this] {
            const int ns = ::open(("/run/netns/" + netns_.name()).c_str(), O_RDONLY | O_CLOEXEC);
            if (ns < 0 || ::setns(ns, CLONE_NEWNET) != 0)
                return;
            ::close(ns);
            index_ = static_cast<int>(::if_nametoindex("kran1"));
            socket_ = ::socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(ETH_P_ALL));
            // The kernel holds every frame a test sends while the reader is not run, as a
            // busy machine may keep it: its queue for the reader drops what is beyond it.
            ifreq queue{};
            std::strncpy(queue.ifr_name, "kran1", IFNAMSIZ - 1);
            queue.ifr_qlen = kKernelQueue;
            queueSet_ = ::ioctl(socket_, SIOCSIFTXQLEN, &queue) == 0;
        }).join();
        ASSERT_TRUE(queueSet_) << "the interface's queue was not lengthened";
        ASSERT_GE(socket_, 0) << "no packet socket in the namespace";
        sockaddr_ll on{};
        on.sll_family = AF_PACKET;
        on.sll_protocol = htons(ETH_P_ALL);
        on.sll_ifindex = index_;
        ASSERT_EQ(::bind(socket_, reinterpret_cast<const sockaddr*>(&on), sizeof on), 0);
        const int room = 64 << 20;
        ::setsockopt(socket_, SOL_SOCKET, SO_RCVBUFFORCE, &room, sizeof room);
    }

    void TearDown() override {
        if (socket_ >= 0)
            ::close(socket_);
    }

    // Sends the frame out of the interface, to the lab's side.
    bool send(const Bytes& frame) {
        sockaddr_ll to{};
        to.sll_family = AF_PACKET;
        to.sll_ifindex = index_;
        to.sll_halen = 6;
        std::copy(frame.begin(), frame.begin() + 6, to.sll_addr);
        return ::sendto(socket_, frame.data(), frame.size(), 0,
                        reinterpret_cast<const sockaddr*>(&to),
                        sizeof to) == static_cast<ssize_t>(frame.size());
    }

    std::unique_ptr<lab::LabNames> names_;
    lab::NetNamespace netns_;
    std::unique_ptr<lab::TapInterface> tap_;
    int socket_ = -1;
    int index_ = 0;
    bool queueSet_ = false;
};

// The taker gives back storage of every kind (none, too small, larger than any frame, used)
// and keeps every frame it took until the end: the reader fills only what was given back, and
// fills it anew. The first frames are sent while nothing is taken, beyond what the queue
// holds: the reader waits for room and the rest wait in the kernel. Later rounds are read
// into the storage given back before.
TEST_F(TapHandOver, ReaderHandsOverEveryFrameWholeAndInOrderWhileTheTakerKeepsThem) {
    lab::FramesArrived arrived;
    lab::TapReader reader(*tap_, arrived.fd(), kMtu);
    constexpr size_t kRounds[] = {lab::kQueuedFramesMost + 300, 700, 700, 700, 700};
    std::vector<Bytes> kept;
    size_t largestTake = 0, sent = 0, lab = 0;
    for (const size_t round : kRounds) {
        for (size_t i = 0; i < round; ++i, ++sent)
            ASSERT_TRUE(send(LabFrame(static_cast<uint32_t>(sent), kStation))) << "frame " << sent;
        // Time for the reader to fill its queue; the checks hold however far it got.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        for (auto give = std::chrono::steady_clock::now() + std::chrono::seconds(20);
             lab < sent && std::chrono::steady_clock::now() < give;) {
            const std::span<Bytes> frames = reader.take();
            largestTake = std::max(largestTake, frames.size());
            for (Bytes& frame : frames) {
                Bytes storage;
                switch (kept.size() % 4) {
                    case 0:
                        break;
                    case 1:
                        storage.reserve(20);
                        break;
                    case 2:
                        storage.assign(kMtu * 3, 0xEE);
                        break;
                    case 3:
                        storage = kept[kept.size() / 2];
                        break;
                }
                storage.swap(frame);
                lab += IsLabFrame(storage);
                kept.push_back(std::move(storage));
            }
            if (frames.empty()) {
                pollfd wake = {arrived.fd(), POLLIN, 0};
                ::poll(&wake, 1, 100);
                arrived.clear();
            }
        }
    }
    EXPECT_LE(largestTake, lab::kQueuedFramesMost);
    std::printf("the largest take held %zu frames (the queue holds %zu)\n", largestTake,
                lab::kQueuedFramesMost);
    ExpectInOrderAndWhole(kept, sent, kStation);
    EXPECT_EQ(reader.refused(), 0u);
}

// Bursts handed over faster than the writing thread writes them: each flush adds to what the
// thread has not taken yet, until the queue is full. What the interface took arrives whole
// and in order, and every frame is either written or counted as dropped.
TEST_F(TapHandOver, WriterWritesWhatItQueuedInOrderAndCountsWhatItDropped) {
    std::vector<Bytes> seen;
    std::atomic<bool> stop{false};
    std::atomic<size_t> labSeen{0};
    std::thread receiver([&] {
        Bytes buffer(65536);
        while (!stop) {
            pollfd in = {socket_, POLLIN, 0};
            if (::poll(&in, 1, 50) <= 0)
                continue;
            const ssize_t n = ::recv(socket_, buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (n <= 0)
                continue;
            seen.emplace_back(buffer.begin(), buffer.begin() + n);
            labSeen += IsLabFrame(seen.back());
        }
    });
    constexpr size_t kFrames = 12000, kBurst = 150;
    std::vector<Bytes> frames;
    for (uint32_t n = 0; n < kFrames; ++n)
        frames.push_back(LabFrame(n, kPeer));
    auto writer = std::make_unique<lab::TapWriter>(*tap_);
    for (uint32_t n = 0; n < kFrames; ++n) {
        const Bytes& frame = frames[n];
        // A frame in two parts, as the driver indicates its header and the rest.
        writer->deliver(std::span(frame).first(kHeader), std::span(frame).subspan(kHeader));
        if (n % kBurst == kBurst - 1)
            writer->flush();
    }
    writer->flush();
    for (auto give = std::chrono::steady_clock::now() + std::chrono::seconds(20);
         writer->written() + writer->drops() < kFrames && std::chrono::steady_clock::now() < give;)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const uint64_t written = writer->written(), drops = writer->drops();
    writer.reset();
    std::printf("%llu frames written, %llu dropped\n", static_cast<unsigned long long>(written),
                static_cast<unsigned long long>(drops));
    EXPECT_EQ(written + drops, kFrames);
    // The kernel's receive work on the frames is done within each write; the test's socket
    // holds what its thread has not read yet.
    for (auto give = std::chrono::steady_clock::now() + std::chrono::seconds(20);
         labSeen < written && std::chrono::steady_clock::now() < give;)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // frames beyond those written
    stop = true;
    receiver.join();
    tpacket_stats socketStats{};
    socklen_t length = sizeof socketStats;
    ::getsockopt(socket_, SOL_PACKET, PACKET_STATISTICS, &socketStats, &length);
    ASSERT_EQ(socketStats.tp_drops, 0u) << "the test's socket dropped frames";

    size_t next = 0, lab = 0;
    for (const Bytes& frame : seen) {
        if (!IsLabFrame(frame))
            continue;
        ++lab;
        const uint32_t n = NumberOf(frame);
        ASSERT_GE(n, next) << "frame " << n << " out of order";
        ASSERT_LT(n, kFrames) << "a frame never delivered";
        ASSERT_EQ(frame, frames[n]) << "frame " << n << " changed on the way";
        next = n + 1;
    }
    EXPECT_EQ(lab, written);
}

}  // namespace
