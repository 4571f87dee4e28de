// Keeps CommG's members current: the host application (the lab today, the control
// application later) runs one, and each poll refreshes the members when a second has passed
// since the last refresh or the adapter reported a change (link, scan, reset) since.
// RefresherThread polls on a thread of its own for a host that has no loop of its own.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

#include "outside/devlink/devlink_api.h"
#include "outside/devlink/kran_comm.h"

namespace devlink {

class DEVLINK_API CommRefresher {
  public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::seconds kInterval{1};

    explicit CommRefresher(KRAN_COMM& comm, Clock clock = std::chrono::steady_clock::now);

    // True when it refreshed.
    bool poll();

  private:
    KRAN_COMM& comm_;
    Clock clock_;
    std::chrono::steady_clock::time_point last_;
    uint64_t changes_ = 0;
    bool first_ = true;
};

class DEVLINK_API RefresherThread {
  public:
    static constexpr std::chrono::milliseconds kPollInterval{100};

    explicit RefresherThread(KRAN_COMM& comm);
    ~RefresherThread();
    RefresherThread(const RefresherThread&) = delete;
    RefresherThread& operator=(const RefresherThread&) = delete;

  private:
    CommRefresher refresher_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace devlink
