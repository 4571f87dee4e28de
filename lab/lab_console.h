// The control application beside the lab: wlconsole (beside kranlab) as a program of the
// lab's (ChildProcess: a process group of its own, so that a Ctrl-C reaches the lab, which
// ends it in order; ended should the lab die), with the lab's device socket, registry database,
// drive C and a log in the lab's folder in its environment, so that its modules see the lab's
// adapter, settings and installation. The lab's loop calls poll(): the console's lines are
// relayed as "console" lines (the web console's address picked out), and a console that ends
// by itself is reported. At the lab's end stop() asks it to end (SIGTERM to its group) and
// kills it after a grace.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lab/child_process.h"
#include "lab/private_folder.h"

namespace lab {

// The arguments that make wlconsole serve its window as a web page on loopback; the address
// it prints is the console's.
std::vector<std::string> WebConsoleArguments();

class LabConsole {
  public:
    // Starts the console over the device socket at `device` and the registry database at
    // `registry`, with the folder's drive C; null with the reason.
    static std::unique_ptr<LabConsole> start(const PrivateFolder& folder, const std::string& device,
                                             const std::string& registry, std::string& error);

    pid_t pid() const { return process_->pid(); }
    // Relays what the console printed and takes the exit of a console that ended by itself,
    // reporting it once.
    void poll();
    // Asks the console to end and waits for it, killing it after the grace; a line of what
    // happened (empty when it had ended before). `serve` runs while it waits: the console may
    // be waiting for an answer of the lab's device socket.
    std::string stop(const std::function<void()>& serve);
    // A console that ended by itself with a failure (a status other than 0, or a signal).
    bool failed() const { return failed_; }
    // The web console's address once the console printed it.
    const std::string& address() const { return address_; }

  private:
    explicit LabConsole(std::unique_ptr<ChildProcess> process) : process_(std::move(process)) {}
    void relay();

    std::unique_ptr<ChildProcess> process_;
    bool ended_ = false;
    bool failed_ = false;
    std::string address_;
};

}  // namespace lab
