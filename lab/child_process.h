// A program the lab starts beside itself: its standard input a pipe the lab writes, its
// standard output and error one pipe the lab reads line by line without waiting. It runs in a
// process group of its own, so a Ctrl-C at the terminal reaches only the lab, which ends its
// programs in its own order; and it is sent SIGTERM should the lab die without ending it.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lab {

class ChildProcess {
  public:
    using Environment = std::vector<std::pair<std::string, std::string>>;

    // argv[0] is looked up on PATH when it holds no '/'; the environment is the lab's with
    // the given variables set. Null with the reason.
    static std::unique_ptr<ChildProcess> start(const std::vector<std::string>& argv,
                                               const Environment& environment, std::string& error);
    // Ends a program still running, and what it started, with SIGKILL, and reaps it.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    // Writes the text to its standard input and closes it; false when it did not all go.
    bool giveInput(const std::string& text);
    // The whole lines it printed since the last call; at its end, the last unfinished one too.
    std::vector<std::string> lines();
    void signal(int number);
    // Its exit status once it ended (128 + the signal when one ended it); none while it runs.
    std::optional<int> exitStatus();

  private:
    ChildProcess(pid_t pid, int input, int output) : pid_(pid), input_(input), output_(output) {}

    pid_t pid_;
    int input_;
    int output_;
    std::string pending_;
    std::optional<int> status_;
};

}  // namespace lab
