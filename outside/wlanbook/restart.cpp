/*
 * Counts restart requests and keeps the latest mode, with one mutex guarding both.
 */
#include "outside/wlanbook/restart.h"

#include <mutex>

namespace {

std::mutex lock;
RestartRequests requests;

}  // namespace

int RestartWindows(int mode) {
    std::lock_guard guard(lock);
    ++requests.count;
    requests.lastMode = mode;
    return 1;
}

RestartRequests RestartsRequested() {
    std::lock_guard guard(lock);
    // The copy is made under the lock, so count and mode belong to the same request.
    return requests;
}
