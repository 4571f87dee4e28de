#include "lab/lab_console.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "lab/lab_programs.h"

extern char** environ;

namespace lab {

namespace {

constexpr auto kGrace = std::chrono::seconds(5);
constexpr auto kDrain = std::chrono::milliseconds(500);
constexpr int kRelayWaitMilliseconds = 100;
constexpr const char* kConsoleProgram = "wlconsole";

// The environment of the lab's own with the lab's world in place of the caller's.
std::vector<std::string> ConsoleEnvironment(const LabFolder& folder, const std::string& device,
                                            const std::string& registry) {
    const std::pair<const char*, std::string> lab[] = {
        {"W36X_DEVICE", device},
        {"W36X_REGISTRY", registry},
        {"W36X_DRIVE_C", folder.driveC()},
        {"W36X_LOG", folder.log()},
    };
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const auto& [name, value] : lab)
            replaced = replaced || entry.starts_with(std::string(name) + "=");
        if (!replaced)
            environment.push_back(entry);
    }
    for (const auto& [name, value] : lab)
        environment.push_back(std::string(name) + "=" + value);
    return environment;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& t : texts)
        pointers.push_back(t.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

// The web console is not in this build's wlconsole yet: the console runs headless.
std::vector<std::string> WebConsoleArguments() {
    return {};
}

std::unique_ptr<LabConsole> LabConsole::start(const LabFolder& folder, const std::string& device,
                                              const std::string& registry, std::string& error) {
    std::vector<std::string> command = {ProgramBeside(kConsoleProgram)};
    for (const std::string& a : WebConsoleArguments())
        command.push_back(a);
    if (access(command[0].c_str(), X_OK) != 0) {
        error = "cannot run the control application " + command[0] + ": " + std::strerror(errno);
        return nullptr;
    }
    std::vector<std::string> environment = ConsoleEnvironment(folder, device, registry);
    std::vector<char*> argv = Pointers(command), envp = Pointers(environment);
    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0) {
        error = std::string("cannot make the console's output pipe: ") + std::strerror(errno);
        return nullptr;
    }
    const pid_t lab = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // Only calls that are safe between fork and exec.
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != lab)
            _exit(127);
        const int input = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (input < 0 || dup2(input, STDIN_FILENO) < 0 || dup2(output[1], STDOUT_FILENO) < 0)
            _exit(127);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(output[1]);
    if (pid < 0) {
        error = std::string("cannot start the control application: ") + std::strerror(errno);
        close(output[0]);
        return nullptr;
    }
    setpgid(pid, pid);
    return std::unique_ptr<LabConsole>(new LabConsole(pid, output[0]));
}

LabConsole::LabConsole(pid_t pid, int output) : pid_(pid), output_(output) {
    relay_ = std::thread([this] { relay(); });
}

LabConsole::~LabConsole() {
    stop();
}

void LabConsole::relay() {
    std::string pending;
    char buffer[4096];
    while (!stopping_) {
        pollfd p{output_, POLLIN, 0};
        if (::poll(&p, 1, kRelayWaitMilliseconds) <= 0)
            continue;
        const ssize_t n = read(output_, buffer, sizeof buffer);
        if (n <= 0 && !(n < 0 && errno == EINTR))
            break;
        pending.append(buffer, static_cast<size_t>(std::max<ssize_t>(n, 0)));
        for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            std::printf("console   %s\n", line.c_str());
            const size_t at = line.find("http://");
            if (at == std::string::npos)
                continue;
            const std::string url = line.substr(at, line.find_first_of(" \t", at) - at);
            std::lock_guard lock(mutex_);
            if (address_.empty()) {
                address_ = url;
                std::printf("console   open %s in a browser\n", url.c_str());
            }
        }
    }
    relayEnded_ = true;
}

std::string LabConsole::address() const {
    std::lock_guard lock(mutex_);
    return address_;
}

std::string LabConsole::ended(int status) {
    running_ = false;
    if (WIFEXITED(status))
        return "exit status " + std::to_string(WEXITSTATUS(status));
    return "signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
}

void LabConsole::poll() {
    int status = 0;
    if (!running_ || waitpid(pid_, &status, WNOHANG) != pid_)
        return;
    failed_ = !WIFEXITED(status) || WEXITSTATUS(status) != 0;
    std::printf("console   the control application (pid %d) ended by itself: %s\n", int(pid_),
                ended(status).c_str());
}

std::string LabConsole::stop() {
    std::string report;
    if (running_) {
        kill(-pid_, SIGTERM);
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + kGrace;
        pid_t reaped = 0;
        while ((reaped = waitpid(pid_, &status, WNOHANG)) == 0 &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (reaped == 0) {
            kill(-pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            report = "killed after " + std::to_string(kGrace.count()) + " s: ";
        }
        report = "the control application (pid " + std::to_string(pid_) + ") stopped, " + report +
                 ended(status);
    }
    // What the console wrote last is relayed before the relay ends (at once when a process
    // the console started still holds its output open).
    const auto drained = std::chrono::steady_clock::now() + kDrain;
    while (!relayEnded_ && std::chrono::steady_clock::now() < drained)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    stopping_ = true;
    if (relay_.joinable())
        relay_.join();
    if (output_ >= 0)
        close(output_);
    output_ = -1;
    return report;
}

}  // namespace lab
