/*
 * Runs registered callables in place of Windows programs, each start on a detached thread of this
 * process. CreateProcessA looks the program up by file name, logs the attempt and issues handles
 * once the new thread has reported its id. The thread and both handles share one Process object,
 * which carries the idle event and the exit code; ProgramIdle reaches it through a thread-local
 * pointer. One mutex guards the program table and the start log.
 */
#include "platform/win32/process/processes.h"

#include <strings.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "platform/win32/kernel/last_error.h"
#include "platform/win32/kernel/sync.h"
#include "platform/win32/kernel/sync_objects.h"
#include "platform/win32/kernel/thread_id.h"

namespace w32 {
namespace {

class Process : public EndingObject {
  public:
    static constexpr HandleType kType = HandleType::Process;
    // The idle event is manual-reset and starts unset: once the program has gone idle, every later
    // WaitForInputIdle returns at once.
    Process() : EndingObject(kType), idle_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
    ~Process() override { CloseHandle(idle_); }
    HANDLE idle() const { return idle_; }

  private:
    HANDLE idle_;
};

struct CaselessLess {
    bool operator()(const std::string& a, const std::string& b) const {
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    }
};

std::mutex programsMutex;
std::map<std::string, Program, CaselessLess> programs;
std::vector<ProgramStart> starts;
std::atomic<DWORD> lastProcessId{0x1000};
// Null on threads that CreateProcessA did not start, including those a program creates itself, so
// ProgramIdle does nothing there.
thread_local std::shared_ptr<Process> currentProcess;

// The file name of the program a start names: the application, else the command line's first
// word (in quotation marks or up to a space), without its folder, ".exe" when it has no type.
std::string programName(LPCSTR application, LPCSTR commandLine) {
    std::string path;
    if (application && *application) {
        path = application;
    } else if (commandLine) {
        const std::string line = commandLine;
        // For "a b.exe" x in quotation marks as shown, the closing mark is at 8 and 7 characters
        // are taken from 1, giving a b.exe. Without a closing mark the count is huge and substr
        // stops at the end of the line.
        if (!line.empty() && line[0] == '"')
            path = line.substr(1, line.find('"', 1) - 1);
        else
            path = line.substr(0, line.find(' '));
    }
    const size_t folder = path.find_last_of("\\/");
    std::string name = folder == std::string::npos ? path : path.substr(folder + 1);
    // The folder is already cut off, so a dot in it does not count: C:\my.dir\setup becomes
    // setup.exe.
    if (!name.empty() && name.find('.') == std::string::npos)
        name += ".exe";
    return name;
}

}  // namespace

void RegisterProgram(const std::string& fileName, Program program) {
    std::lock_guard lock(programsMutex);
    if (program)
        programs[fileName] = std::move(program);
    else
        programs.erase(fileName);
}

std::vector<ProgramStart> ProgramStarts() {
    std::lock_guard lock(programsMutex);
    return starts;
}

void ClearProgramStarts() {
    std::lock_guard lock(programsMutex);
    starts.clear();
}

void ProgramIdle() {
    if (currentProcess)
        SetEvent(currentProcess->idle());
}

}  // namespace w32

using namespace w32;

BOOL CreateProcessA(LPCSTR application, LPSTR commandLine, LPSECURITY_ATTRIBUTES,
                    LPSECURITY_ATTRIBUTES, BOOL, DWORD, LPVOID, LPCSTR, LPSTARTUPINFOA,
                    LPPROCESS_INFORMATION information) {
    if (!information || (!application && !commandLine)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::string name = programName(application, commandLine);
    const std::string line = commandLine ? commandLine : application;
    // Copied out under the lock and run without it, so the program may itself register or start
    // programs.
    Program program;
    {
        std::lock_guard lock(programsMutex);
        const auto found = programs.find(name);
        if (found != programs.end())
            program = found->second;
        starts.push_back({name, line, bool(program)});
    }
    if (!program) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    auto process = std::make_shared<Process>();
    DWORD threadId = 0;
    std::mutex started;
    std::condition_variable startedSignal;
    bool running = false;
    std::thread([&, process, program, line] {
        DWORD& exitCode = EndWithThisThread(process);
        {
            // The starter's stack is not touched once the lock is left.
            std::lock_guard lock(started);
            threadId = GetCurrentThreadId();
            running = true;
            startedSignal.notify_one();
        }
        currentProcess = process;
        exitCode = program(line);
        currentProcess.reset();
    }).detach();
    // The predicate covers a thread that reported before this wait began, whose notification would
    // otherwise be missed.
    std::unique_lock lock(started);
    startedSignal.wait(lock, [&] { return running; });
    // Both handles name the same object, so they are signalled together.
    information->hProcess = IssueHandle(process);
    information->hThread = IssueHandle(process);
    information->dwProcessId = lastProcessId += 4;
    information->dwThreadId = threadId;
    return TRUE;
}

DWORD WaitForInputIdle(HANDLE handle, DWORD milliseconds) {
    // This reference keeps the idle event's handle open during the wait, even if the caller's
    // process handle is closed meanwhile.
    const std::shared_ptr<Process> process = FindObject<Process>(handle);
    if (!process) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    const HANDLE either[] = {process->idle(), handle};
    const DWORD woken = WaitForMultipleObjects(2, either, FALSE, milliseconds);
    // Index 0 (idle) and index 1 (ended) both become 0, so a program that ends without ever going
    // idle still counts as success.
    return woken == WAIT_TIMEOUT ? WAIT_TIMEOUT : woken == WAIT_FAILED ? WAIT_FAILED : 0;
}

BOOL GetExitCodeProcess(HANDLE handle, LPDWORD exitCode) {
    const std::shared_ptr<Process> process = FindObject<Process>(handle);
    if (!process || !exitCode) {
        SetLastError(process ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // End writes the code and the ended mark under this lock, so the two are read as a pair.
    std::lock_guard guard(DispatcherLock());
    *exitCode = process->exit_code();
    return TRUE;
}
