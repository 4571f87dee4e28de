// State of a thread's own that takes a while to go as the thread ends. Made once the thread
// has taken a mutex or made its queue and windows, it goes before they do, so a waiter that
// is woken too early finds them still there.
#pragma once

#include <chrono>
#include <thread>

struct SlowToGo {
    bool used = false;
    ~SlowToGo() {
        if (used)
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
};
inline thread_local SlowToGo slow_to_go;
