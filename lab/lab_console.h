// The control application beside the lab: wlconsole (beside kranlab) in a process of its own,
// with the lab's device socket, registry database, drive C and a log in the lab's folder in
// its environment, so that its modules see the lab's adapter, settings and installation. The
// lab supervises it: its output is relayed as "console" lines (the web console's address
// picked out), a console that ends by itself is reported, and it ends before the lab does,
// asked to (SIGTERM) and killed after a grace; it is killed too when the lab dies. It runs in a
// process group of its own, so that a Ctrl-C reaches the lab, which ends it in order.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "lab/lab_folder.h"

namespace lab {

// The arguments that make wlconsole serve its window as a web page on loopback; the address
// it prints is the console's. Empty while the program runs headless only.
std::vector<std::string> WebConsoleArguments();

class LabConsole {
  public:
    // Starts the console over the device socket at `device` and the registry database at
    // `registry`, with the folder's drive C; null with the reason.
    static std::unique_ptr<LabConsole> start(const LabFolder& folder, const std::string& device,
                                             const std::string& registry, std::string& error);
    // Ends the console (stop) when it still runs.
    ~LabConsole();
    LabConsole(const LabConsole&) = delete;
    LabConsole& operator=(const LabConsole&) = delete;

    pid_t pid() const { return pid_; }
    // Takes the exit of a console that ended by itself, reporting it once.
    void poll();
    // Asks the console to end and waits for it, killing it after the grace; a line of what
    // happened.
    std::string stop();
    // A console that ended by itself with a failure (a status other than 0, or a signal).
    bool failed() const { return failed_; }
    // The web console's address once the console printed it.
    std::string address() const;

  private:
    LabConsole(pid_t pid, int output);
    void relay();
    // The exit of the console, as a line.
    std::string ended(int status);

    pid_t pid_;
    int output_;
    bool running_ = true;
    bool failed_ = false;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> relayEnded_{false};
    mutable std::mutex mutex_;
    std::string address_;
    std::thread relay_;
};

}  // namespace lab
