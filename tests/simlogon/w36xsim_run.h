// w36xsim or w36xlogon run as a person runs it: its arguments, a text on its standard input, what
// it writes to standard output and standard error, its exit status.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace test {

struct ToolRun {
    int status = -1;     // the exit status; -1 when it did not start or end normally
    bool stuck = false;  // it ran past the time a run is given and was killed
    std::string out;
    std::string err;
    std::string log;  // what it wrote to the log (W36X_LOG, a file of the run's own)
};

// Runs the program with the environment's variables and those given ("NAME=value"); while it
// runs, whileRunning is called again and again (a server the tool talks to serves there). A
// program still running after kToolRunSeconds is killed, so that a hang fails the test.
constexpr int kToolRunSeconds = 60;
ToolRun RunTool(const std::string& program, const std::vector<std::string>& arguments,
                const std::string& input, const std::vector<std::string>& environment = {},
                const std::function<void()>& whileRunning = nullptr);

inline ToolRun RunW36xsim(const std::vector<std::string>& arguments, const std::string& input,
                          const std::vector<std::string>& environment = {},
                          const std::function<void()>& whileRunning = nullptr) {
    return RunTool(W36XSIM, arguments, input, environment, whileRunning);
}

}  // namespace test
