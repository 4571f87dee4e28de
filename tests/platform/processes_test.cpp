/*
 * Starts functions registered under a program name as if they were processes, and checks what the
 * process calls say of them from start to exit. The registered body loops until the shared flag
 * `release` is true, so the test decides when a process ends. SetUp lowers the flag and empties
 * the list of recorded starts before each test. A start of an unregistered name goes the other
 * way: it fails, yet is still listed.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "platform/win32/kernel/last_error.h"
#include "platform/win32/kernel/sync.h"
#include "platform/win32/process/processes.h"

namespace {

// Atomic because the test raises it while the registered body is polling it.
std::atomic<bool> release{false};

class ProcessesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        w32::ClearProgramStarts();
        release = false;
        // Registered in mixed case, started below as "waiter" and as "waiter.exe" behind a
        // directory: the match ignores case, path and a missing extension.
        w32::RegisterProgram("Waiter.EXE", [](const std::string& line) -> DWORD {
            if (line.find("idle") != std::string::npos)
                w32::ProgramIdle();
            while (!release)
                Sleep(1);
            return 42;
        });
    }
    void TearDown() override { w32::RegisterProgram("waiter.exe", {}); }

    static PROCESS_INFORMATION start(const char* line) {
        // CreateProcessA takes a writable command line, so the literal is copied first.
        std::string text = line;
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        EXPECT_TRUE(CreateProcessA(nullptr, text.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                   nullptr, &startup, &process))
            << line;
        return process;
    }
};

TEST_F(ProcessesTest, AProgramOfOursRunsAsAProcessWithItsIdleStateAndExitCode) {
    PROCESS_INFORMATION busy = start("C:\\WINNT\\waiter busy");
    // This line lacks "idle", so ProgramIdle is not called and the wait runs out its 20 ms.
    EXPECT_EQ(WaitForInputIdle(busy.hProcess, 20), DWORD(WAIT_TIMEOUT));
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeProcess(busy.hProcess, &code));
    EXPECT_EQ(code, DWORD(STILL_ACTIVE));
    release = true;
    EXPECT_EQ(WaitForSingleObject(busy.hProcess, 5000), DWORD(WAIT_OBJECT_0));
    EXPECT_EQ(WaitForSingleObject(busy.hThread, 0), DWORD(WAIT_OBJECT_0));
    ASSERT_TRUE(GetExitCodeProcess(busy.hProcess, &code));
    EXPECT_EQ(code, 42u);
    EXPECT_EQ(WaitForInputIdle(busy.hProcess, 0), 0u) << "an ended process waits no more";
    EXPECT_TRUE(CloseHandle(busy.hThread));
    EXPECT_TRUE(CloseHandle(busy.hProcess));

    // Lowered before the second start; otherwise the body could end at once, and the idle wait
    // would succeed for an ended process instead of an idle one.
    release = false;
    PROCESS_INFORMATION idle = start("\"C:\\Program Files\\waiter.exe\" idle");
    EXPECT_EQ(WaitForInputIdle(idle.hProcess, 5000), 0u);
    EXPECT_NE(idle.dwProcessId, busy.dwProcessId);
    release = true;
    WaitForSingleObject(idle.hProcess, 5000);
    CloseHandle(idle.hThread);
    CloseHandle(idle.hProcess);
    EXPECT_EQ(WaitForInputIdle(idle.hProcess, 0), DWORD(WAIT_FAILED));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST_F(ProcessesTest, AnyOtherProgramIsRecordedAndFailsAsAMissingOneDoes) {
    std::string line = "notepad.exe readme.txt";
    STARTUPINFOA startup{};
    PROCESS_INFORMATION process{};
    EXPECT_FALSE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                &startup, &process));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    const auto starts = w32::ProgramStarts();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].program, "notepad.exe");
    EXPECT_EQ(starts[0].commandLine, "notepad.exe readme.txt");
    EXPECT_FALSE(starts[0].ran);
}

}  // namespace

// Handles still open when the program exits close then, an ended process's with its own; a
// process still running goes on waiting on the clock while the exit runs.
TEST_F(ProcessesTest, HandlesLeftOpenCloseAtExit) {
    // The block runs in a child process, so its std::exit leaves the test program running. The
    // second start must follow the lowering of `release`, which keeps its body looping during the
    // exit.
    EXPECT_EXIT(
        {
            release = true;
            PROCESS_INFORMATION ended = start("waiter ended");
            WaitForSingleObject(ended.hProcess, 5000);
            release = false;
            start("waiter running");
            std::exit(3);
        },
        ::testing::ExitedWithCode(3), "");
}
