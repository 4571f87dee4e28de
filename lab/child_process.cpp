#include "lab/child_process.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace lab {
namespace {

std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> all;
    for (std::string& t : texts)
        all.push_back(t.data());
    all.push_back(nullptr);
    return all;
}

}  // namespace

std::unique_ptr<ChildProcess> ChildProcess::start(const std::vector<std::string>& argv,
                                                  const Environment& environment,
                                                  std::string& error) {
    // Everything the child needs is made before the fork: between it and exec only system
    // calls run.
    std::vector<std::string> arguments = argv;
    std::vector<std::string> variables;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const auto& [n, value] : environment)
            replaced = replaced || n == name;
        if (!replaced)
            variables.push_back(entry);
    }
    for (const auto& [name, value] : environment)
        variables.push_back(name + "=" + value);
    std::vector<char*> args = pointers(arguments), envp = pointers(variables);
    const pid_t parent = getpid();

    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0) {
        error = "cannot make a pipe for " + argv[0] + ": " + std::strerror(errno);
        return nullptr;
    }
    if (pipe2(out, O_CLOEXEC) != 0) {
        error = "cannot make a pipe for " + argv[0] + ": " + std::strerror(errno);
        close(in[0]);
        close(in[1]);
        return nullptr;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(127);
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(out[1], STDERR_FILENO);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGTERM, SIG_DFL);
        if (std::strchr(args[0], '/'))
            execve(args[0], args.data(), envp.data());
        else
            execvpe(args[0], args.data(), envp.data());
        _exit(127);
    }
    // The group is the child's own before either side goes on, whichever runs first.
    if (pid > 0)
        setpgid(pid, pid);
    close(in[0]);
    close(out[1]);
    if (pid < 0) {
        error = "cannot start " + argv[0] + ": " + std::strerror(errno);
        close(in[1]);
        close(out[0]);
        return nullptr;
    }
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    return std::unique_ptr<ChildProcess>(new ChildProcess(pid, in[1], out[0]));
}

ChildProcess::~ChildProcess() {
    if (!exitStatus()) {
        // Its group: the program and whatever it started.
        kill(-pid_, SIGKILL);
        kill(pid_, SIGKILL);
        while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    if (input_ >= 0)
        close(input_);
    close(output_);
}

bool ChildProcess::giveInput(const std::string& text) {
    if (input_ < 0)
        return false;
    size_t written = 0;
    // A program that ended refuses the pipe; the lab is not to die of SIGPIPE for it.
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    while (written < text.size()) {
        const ssize_t n = write(input_, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += static_cast<size_t>(n);
    }
    std::signal(SIGPIPE, previous);
    close(input_);
    input_ = -1;
    return written == text.size();
}

std::vector<std::string> ChildProcess::lines() {
    char buffer[4096];
    ssize_t n;
    while ((n = read(output_, buffer, sizeof buffer)) > 0)
        pending_.append(buffer, static_cast<size_t>(n));
    std::vector<std::string> whole;
    for (size_t end; (end = pending_.find('\n')) != std::string::npos;) {
        whole.push_back(pending_.substr(0, end));
        pending_.erase(0, end + 1);
    }
    if (n == 0 && !pending_.empty())
        whole.push_back(std::exchange(pending_, {}));
    return whole;
}

void ChildProcess::signal(int number) {
    if (!exitStatus())
        kill(pid_, number);
}

std::optional<int> ChildProcess::exitStatus() {
    if (status_)
        return status_;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_)
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return status_;
}

}  // namespace lab
