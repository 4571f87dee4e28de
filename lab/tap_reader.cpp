/*
 * Runs a thread that polls the interface, turns each frame read into a batch of its own and moves
 * that batch into the queue under the mutex. The taker swaps the whole queue for the batch it has
 * finished with, which makes room and returns storage in one step. A full queue holds the reading
 * thread until a take or the destructor's stop.
 */
#include "lab/tap_reader.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

#include "lab/cache_prefetch.h"
#include "lab/tcp_segmenter.h"

namespace lab {
namespace {

// Room for the largest segment the kernel hands an interface with TCP segmentation offload.
constexpr size_t kFrameRoom = 65536 + 2048;
constexpr int kStopCheckMilliseconds = 50;
// queue() waits until a whole batch fits, so a batch larger than the queue would wait until the
// stop.
static_assert(kSegmentsMost <= kQueuedFramesMost, "a split segment fits an empty queue");

void signal(int eventFd) {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(eventFd, &one, sizeof one);
}

}  // namespace

FramesArrived::FramesArrived() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

FramesArrived::~FramesArrived() {
    ::close(fd_);
}

void FramesArrived::clear() {
    uint64_t count;
    [[maybe_unused]] const ssize_t read = ::read(fd_, &count, sizeof count);
}

TapReader::TapReader(TapInterface& tap, int wakeFd, size_t mtu)
    : tap_(tap), wakeFd_(wakeFd), mtu_(mtu), thread_([this] { run(); }) {}

TapReader::~TapReader() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex although it is atomic: otherwise the notify could fall between
        // queue()'s test of it and its sleep, and be lost.
        stopping_ = true;
    }
    room_.notify_one();
    thread_.join();
}

std::span<std::vector<uint8_t>> TapReader::take() {
    {
        std::lock_guard lock(mutex_);
        taken_.count = 0;
        std::swap(filling_, taken_);
    }
    room_.notify_one();
    return taken_.taken();
}

bool TapReader::queue(std::span<std::vector<uint8_t>> frames) {
    std::unique_lock lock(mutex_);
    room_.wait(lock,
               [&] { return filling_.count + frames.size() <= kQueuedFramesMost || stopping_; });
    if (stopping_)
        return false;
    const bool wasEmpty = filling_.count == 0;
    for (std::vector<uint8_t>& frame : frames)
        filling_.add().swap(frame);
    // Only the first batch in an empty queue signals, since later ones go out with the same take.
    // A taker therefore clears the eventfd before it takes; clearing afterwards could swallow the
    // signal for frames queued in between.
    if (wasEmpty)
        signal(wakeFd_);
    return true;
}

// Looks for the stop at least every kStopCheckMilliseconds while no frame comes.
void TapReader::run() {
    std::vector<uint8_t> frame(kFrameRoom);
    VnetHeader header{};
    FrameBatch segments;
    pollfd fd = {tap_.fd(), POLLIN, 0};
    while (!stopping_) {
        if (::poll(&fd, 1, kStopCheckMilliseconds) <= 0)
            continue;
        for (long n; (n = tap_.read(header, frame)) > 0;) {
            segments.count = 0;
            if (!SegmentFrame(header, std::span(frame).first(size_t(n)), mtu_, segments))
                refused_.fetch_add(1, std::memory_order_relaxed);
            else if (!queue(segments.taken()))
                return;
            // The storage given back was last read on the taker's core.
            for (std::vector<uint8_t>& storage : segments.taken())
                PrefetchForWriting(storage.data(), storage.capacity());
        }
    }
}

}  // namespace lab
