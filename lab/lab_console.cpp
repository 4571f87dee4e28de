#include "lab/lab_console.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "lab/lab_programs.h"

namespace lab {

namespace {

constexpr auto kGrace = std::chrono::seconds(5);
constexpr auto kWaitStep = std::chrono::milliseconds(20);
constexpr const char* kConsoleProgram = "wlconsole";

// ChildProcess's status: the exit status, or 128 + the signal that ended it.
std::string Ending(int status) {
    if (status < 128)
        return "exit status " + std::to_string(status);
    return "signal " + std::to_string(status - 128) + " (" + strsignal(status - 128) + ")";
}

}  // namespace

// The page on 127.0.0.1, a free port; wlconsole prints its address with the token.
std::vector<std::string> WebConsoleArguments() {
    return {"--web"};
}

std::unique_ptr<LabConsole> LabConsole::start(const PrivateFolder& folder,
                                              const std::string& device,
                                              const std::string& registry, std::string& error) {
    std::vector<std::string> command = {ProgramBeside(kConsoleProgram)};
    for (const std::string& a : WebConsoleArguments())
        command.push_back(a);
    if (access(command[0].c_str(), X_OK) != 0) {
        error = "cannot run the control application " + command[0] + ": " + std::strerror(errno);
        return nullptr;
    }
    auto process = ChildProcess::start(command,
                                       {{"W36X_DEVICE", device},
                                        {"W36X_REGISTRY", registry},
                                        {"W36X_DRIVE_C", folder.file("drive_c")},
                                        {"W36X_LOG", folder.file("corekit.log")}},
                                       error);
    if (!process)
        return nullptr;
    // It reads nothing.
    process->giveInput("");
    return std::unique_ptr<LabConsole>(new LabConsole(std::move(process)));
}

void LabConsole::relay() {
    for (const std::string& line : process_->lines()) {
        std::printf("console   %s\n", line.c_str());
        const size_t at = line.find("http://");
        if (at == std::string::npos || !address_.empty())
            continue;
        address_ = line.substr(at, line.find_first_of(" \t", at) - at);
        std::printf("console   open %s in a browser\n", address_.c_str());
    }
}

void LabConsole::poll() {
    relay();
    if (ended_)
        return;
    const auto status = process_->exitStatus();
    if (!status)
        return;
    ended_ = true;
    failed_ = *status != 0;
    relay();
    std::printf("console   the control application (pid %d) ended by itself: %s\n", int(pid()),
                Ending(*status).c_str());
}

std::string LabConsole::stop(const std::function<void()>& serve) {
    if (ended_)
        return "";
    ended_ = true;
    // The group: the console and whatever it started.
    kill(-pid(), SIGTERM);
    std::string killed;
    const auto deadline = std::chrono::steady_clock::now() + kGrace;
    while (!process_->exitStatus() && std::chrono::steady_clock::now() < deadline) {
        relay();
        serve();
        std::this_thread::sleep_for(kWaitStep);
    }
    if (!process_->exitStatus()) {
        kill(-pid(), SIGKILL);
        killed = "killed after " + std::to_string(kGrace.count()) + " s: ";
        while (!process_->exitStatus())
            std::this_thread::sleep_for(kWaitStep);
    }
    relay();
    return "the control application (pid " + std::to_string(pid()) + ") stopped, " + killed +
           Ending(*process_->exitStatus());
}

}  // namespace lab
