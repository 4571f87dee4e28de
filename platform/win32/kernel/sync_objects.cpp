/*
 * Implements the event object and the eventfd flag that lets a sleeping wait notice a state
 * change. An event keeps its state twice, as a bool for checks and as a flag that poll can see,
 * and Set and Reset change both together. Checking an event first polls its selected sockets, so a
 * readable socket signals the event when a wait looks.
 */
#include "platform/win32/kernel/sync_objects.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace w32 {

std::mutex& DispatcherLock() {
    static std::mutex lock;
    return lock;
}

WakeFlag::WakeFlag() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (fd_ < 0) {
        std::perror("eventfd");
        std::abort();
    }
}

WakeFlag::~WakeFlag() {
    close(fd_);
}

void WakeFlag::Raise() {
    uint64_t one = 1;
    ssize_t written = write(fd_, &one, sizeof one);
    (void)written;  // a full counter is raised already
}

void WakeFlag::Lower() {
    uint64_t count = 0;
    // One read returns the whole count and zeroes it, so a single Lower undoes several Raises.
    ssize_t drained = read(fd_, &count, sizeof count);
    (void)drained;  // nothing to drain when lowered already
}

Event::Event(bool manual_reset, bool signalled)
    : Waitable(kType), manual_reset_(manual_reset), signalled_(false) {
    if (signalled)
        Set();
}

bool Event::Signalled(DWORD) {
    PollSelections();
    return signalled_;
}

void Event::Take(DWORD) {
    if (!manual_reset_)
        Reset();
}

void Event::AddSources(std::vector<int>& descriptors) {
    for (const auto& selection : selections) {
        if ((selection->events & winsock::kRead) && selection->read_enabled)
            descriptors.push_back(selection->fd);
    }
}

void Event::Set() {
    if (!signalled_)
        flag_.Raise();
    signalled_ = true;
}

void Event::Reset() {
    if (signalled_)
        flag_.Lower();
    signalled_ = false;
}

void Event::PollSelections() {
    for (const auto& selection : selections) {
        if (!(selection->events & winsock::kRead) || !selection->read_enabled)
            continue;
        pollfd ready{selection->fd, POLLIN, 0};
        if (poll(&ready, 1, 0) == 1 && (ready.revents & (POLLIN | POLLERR | POLLHUP))) {
            selection->recorded |= winsock::kRead;
            // Cleared so that unread data does not set the event again; AddSources then leaves
            // this socket out too.
            selection->read_enabled = false;
            Set();
        }
    }
}

}  // namespace w32
