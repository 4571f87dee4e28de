// Each thread's message queue: messages sent to its windows from other threads, posted
// messages, WM_QUIT, timers. A queue is made the first time a thread uses the family and ends
// with the thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/win32/kernel/clock.h"
#include "platform/win32/user/user.h"

namespace w32::user {

struct ThreadQueue;

// A message sent from another thread, waiting for the window's thread to run it.
struct SentMessage {
    HWND window;
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
    LRESULT result = 0;
    bool done = false;  // under the sender's queue lock
    std::shared_ptr<ThreadQueue> sender;
};

struct Timer {
    HWND window;
    UINT_PTR id;
    UINT elapse;
    TIMERPROC procedure;
    uint64_t due;  // clock ticks
};

struct ThreadQueue {
    DWORD thread = 0;
    std::mutex lock;  // guards everything below but the window state
    std::condition_variable wake;
    uint64_t changes = 0;  // moves on every wake, so a waiter sees what it missed
    std::deque<std::shared_ptr<SentMessage>> sent;
    std::deque<MSG> posted;
    std::vector<Timer> timers;
    bool quit = false;
    int quit_code = 0;
    bool alive = true;
    int handling_sent = 0;
    DWORD message_time = 0;
    std::unique_ptr<ClockWatch> watch;

    // Window state of the thread, under the window table's lock.
    HWND focus = nullptr;
    HWND active = nullptr;
};

std::shared_ptr<ThreadQueue> CurrentQueue();
std::shared_ptr<ThreadQueue> QueueOf(DWORD thread);
std::vector<std::shared_ptr<ThreadQueue>> AllQueues();
void Wake(ThreadQueue& queue);

// Runs every message other threads have sent to this thread's windows.
void ProcessSentMessages(ThreadQueue& queue);

// Called when a thread ends: its windows go away without messages (nobody runs them).
void DropThreadWindows(DWORD thread);

}  // namespace w32::user
