// The console's windows as the page sees them, kept by the thread that runs the windows (the
// user-interface thread) and handed to the server's threads, which never touch a window:
// - the windows are read only for a page: while an event stream follows them, a change wakes
//   a watcher, which asks the UI thread (through a hidden window, so that a modal dialog's
//   loop serves it too) to read them again; with none, a change is only noted, and a request
//   for the windows has them read as they are then. An update is made only when what the
//   page would show differs, numbered by a revision;
// - a person's input is handed to the UI thread the same way and put into the window
//   system's input there, for a window the page was shown.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "outside/wlconsole/web/input_event.h"
#include "platform/win32/win32_types.h"

namespace wlconsole::web {

struct Update {
    uint64_t revision = 0;
    std::string json;  // UpdateJson
};

enum class Delivery { Done, UnknownWindow, Refused, Busy };

class WebView {
  public:
    // How long the server's threads wait for the UI thread, and the shortest time between
    // two readings of the windows (changes within it are read together).
    static constexpr std::chrono::milliseconds kAnswerTime{5000};
    static constexpr std::chrono::milliseconds kCoalesceTime{10};

    WebView() = default;
    ~WebView();
    WebView(const WebView&) = delete;
    WebView& operator=(const WebView&) = delete;

    // On the UI thread: its hidden window, the watcher, and the first reading.
    bool start(std::string& error);
    // On the UI thread: the watcher ended, waiting server threads released.
    void stop();

    // Any thread. An event stream follows the windows from follow() to unfollow().
    void follow();
    void unfollow();
    // The windows as they are now, read for this call unless a reading since shows them;
    // the latest update when the UI thread does not answer in kAnswerTime or the view stops.
    Update current();
    // The first update after revision seen, or the latest when the time passed or the view
    // stops.
    Update waitBeyond(uint64_t seen, std::chrono::milliseconds time) const;
    // How often the windows were read and their pictures made, for tests.
    uint64_t readings() const { return readings_; }
    std::optional<std::string> picture(const std::string& key) const;
    Delivery deliver(const InputEvent& event);
    bool stopping() const { return stopping_; }

  private:
    static LRESULT PumpProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    void watch();
    void askForReading();
    void refresh();
    void publish(int64_t changedAt);
    void runTasks();
    Delivery apply(const InputEvent& event);
    HWND shownWindow(uint32_t handle) const;

    struct Task {
        InputEvent event;
        std::promise<Delivery> answer;
    };

    HWND pump_ = nullptr;
    std::thread watcher_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> refreshPosted_{false};
    std::atomic<uint64_t> readings_{0};

    // The listener's, the watcher's and the followers'.
    std::mutex changeLock_;
    std::condition_variable changed_;
    bool dirty_ = false;
    int64_t changedAtMs_ = 0;
    int followers_ = 0;

    // The UI thread's.
    uint64_t seenRevision_ = UINT64_MAX;
    std::string windowsJson_;
    std::set<uint32_t> shown_;

    // Shared with the server's threads.
    mutable std::mutex lock_;
    mutable std::condition_variable published_;
    Update update_;
    // Each reading asked on the UI thread is numbered when it starts; current() waits for one
    // that started after it asked.
    uint64_t refreshesBegun_ = 0, refreshesDone_ = 0;
    std::map<std::string, std::string> pictures_, previousPictures_;
    std::deque<std::shared_ptr<Task>> tasks_;
};

}  // namespace wlconsole::web
