#include "outside/devlink/comm_refresher.h"

namespace devlink {

CommRefresher::CommRefresher(KRAN_COMM& comm, Clock clock)
    : comm_(comm), clock_(std::move(clock)) {}

bool CommRefresher::poll() {
    const auto now = clock_();
    const uint64_t changes = comm_.changes();
    if (!first_ && changes == changes_ && now - last_ < kInterval)
        return false;
    comm_.refresh();
    first_ = false;
    last_ = now;
    // Read before the refresh: a change during it is seen at the next poll.
    changes_ = changes;
    return true;
}

RefresherThread::RefresherThread(KRAN_COMM& comm)
    : refresher_(comm), thread_([this] {
          while (!stop_) {
              refresher_.poll();
              std::this_thread::sleep_for(kPollInterval);
          }
      }) {}

RefresherThread::~RefresherThread() {
    stop_ = true;
    thread_.join();
}

}  // namespace devlink
