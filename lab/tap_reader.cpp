/*
 * A thread polls the TAP interface and copies its frames into filling_, which take() swaps with
 * taken_ under the mutex. The eventfd is signalled only when filling_ goes from empty to one
 * frame, so the taker must call clear() before take(): the other way round, clear() could swallow
 * the signal for a frame queued in between.
 */
#include "lab/tap_reader.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace lab {
namespace {

constexpr size_t kFrameRoom = 2048;
constexpr int kStopCheckMilliseconds = 50;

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

TapReader::TapReader(TapInterface& tap, int wakeFd)
    : tap_(tap), wakeFd_(wakeFd), thread_([this] { run(); }) {}

TapReader::~TapReader() {
    {
        // Changing the flag under the mutex keeps queue() from missing the notification between
        // its test and its wait.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    room_.notify_one();
    thread_.join();
}

std::span<const std::vector<uint8_t>> TapReader::take() {
    {
        std::lock_guard lock(mutex_);
        // Emptying the batch handed out last makes it the next one to fill, which ends the
        // validity of the earlier span.
        taken_.count = 0;
        std::swap(filling_, taken_);
    }
    room_.notify_one();
    return taken_.taken();
}

bool TapReader::queue(std::span<const uint8_t> frame) {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [this] { return filling_.count < kQueuedFramesMost || stopping_; });
    if (stopping_)
        return false;
    filling_.push(frame);
    if (filling_.count == 1)
        signal(wakeFd_);
    return true;
}

// Looks for the stop at least every kStopCheckMilliseconds while no frame comes.
void TapReader::run() {
    std::vector<uint8_t> frame(kFrameRoom);
    pollfd fd = {tap_.fd(), POLLIN, 0};
    while (!stopping_) {
        if (::poll(&fd, 1, kStopCheckMilliseconds) <= 0)
            continue;
        for (long n; (n = tap_.read(frame)) > 0;)
            if (!queue(std::span(frame).first(size_t(n))))
                return;
    }
}

}  // namespace lab
