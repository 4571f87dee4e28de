// The programs the lab starts beside itself: what they print reaches the lab line by line,
// their input is given once, their exit is seen without waiting, and one still running when
// the lab lets go of it is ended.
#include "lab/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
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

TEST(ChildProcess, AProgramThatCannotBeFoundEndsWith127) {
    std::string error;
    auto missing = ChildProcess::start({"/nonexistent/program"}, {}, error);
    ASSERT_TRUE(missing) << error;
    linesUntilEnd(*missing);
    EXPECT_EQ(missing->exitStatus(), 127);
}

}  // namespace
