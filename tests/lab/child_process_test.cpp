// The programs the lab starts beside itself: what they print reaches the lab line by line,
// their input is given once, their exit is seen without waiting, and one still running when
// the lab lets go of it is ended.
#include "lab/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

using lab::ChildProcess;

// Waits up to five seconds for the program to end; its lines meanwhile.
std::vector<std::string> linesUntilEnd(ChildProcess& program) {
    std::vector<std::string> all;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until) {
        const bool ended = program.exitStatus().has_value();
        for (std::string& line : program.lines())
            all.push_back(std::move(line));
        if (ended)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return all;
}

TEST(ChildProcess, InputGoesInAndEveryLineComesOutTheLastUnfinishedOneToo) {
    std::string error;
    auto cat = ChildProcess::start({"cat"}, {}, error);
    ASSERT_TRUE(cat) << error;
    EXPECT_TRUE(cat->giveInput("first\nsecond\nno end"));
    EXPECT_EQ(linesUntilEnd(*cat), (std::vector<std::string>{"first", "second", "no end"}));
    EXPECT_EQ(cat->exitStatus(), 0);
    EXPECT_FALSE(cat->giveInput("again\n")) << "the input is given once";
}

TEST(ChildProcess, ErrorsAndTheEnvironmentReachTheLab) {
    std::string error;
    auto shell = ChildProcess::start({"/bin/sh", "-c", "echo \"$W36X_CHILD\" >&2; exit 3"},
                                     {{"W36X_CHILD", "given"}}, error);
    ASSERT_TRUE(shell) << error;
    EXPECT_EQ(linesUntilEnd(*shell), std::vector<std::string>{"given"});
    EXPECT_EQ(shell->exitStatus(), 3);
}

TEST(ChildProcess, AProgramThatEndedRefusesItsInputWithoutEndingTheLab) {
    std::string error;
    auto done = ChildProcess::start({"/bin/true"}, {}, error);
    ASSERT_TRUE(done) << error;
    linesUntilEnd(*done);
    EXPECT_FALSE(done->giveInput(std::string(1 << 20, 'x')));
}

TEST(ChildProcess, ASignalEndsItAndLettingGoEndsOneStillRunning) {
    std::string error;
    auto sleeper = ChildProcess::start({"sleep", "100"}, {}, error);
    ASSERT_TRUE(sleeper) << error;
    EXPECT_FALSE(sleeper->exitStatus());
    sleeper->signal(SIGTERM);
    linesUntilEnd(*sleeper);
    EXPECT_EQ(sleeper->exitStatus(), 128 + SIGTERM);

    auto left = ChildProcess::start({"sleep", "100"}, {}, error);
    ASSERT_TRUE(left) << error;
    const pid_t pid = left->pid();
    left.reset();
    EXPECT_NE(kill(pid, 0), 0) << "the program outlived its owner";
}

// Whether the process is gone or only a zombie its new parent has yet to reap.
bool gone(pid_t pid) {
    char state = 0;
    FILE* stat = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!stat)
        return true;
    const bool read = std::fscanf(stat, "%*d (%*[^)]) %c", &state) == 1;
    std::fclose(stat);
    return !read || state == 'Z';
}

TEST(ChildProcess, LettingGoEndsWhatTheProgramStartedToo) {
    std::string error;
    auto shell = ChildProcess::start({"/bin/sh", "-c", "sleep 100 & echo $!; wait"}, {}, error);
    ASSERT_TRUE(shell) << error;
    std::vector<std::string> lines;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (lines.empty() && std::chrono::steady_clock::now() < until) {
        lines = shell->lines();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(lines.size(), 1u);
    const pid_t started = std::stoi(lines[0]);
    shell.reset();
    // Not the lab's child: its new parent reaps it.
    for (int i = 0; i < 1000 && !gone(started); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(gone(started)) << "what the program started outlived its owner";
}

TEST(ChildProcess, AProgramThatCannotBeFoundEndsWith127) {
    std::string error;
    auto missing = ChildProcess::start({"/nonexistent/program"}, {}, error);
    ASSERT_TRUE(missing) << error;
    linesUntilEnd(*missing);
    EXPECT_EQ(missing->exitStatus(), 127);
}

}  // namespace
