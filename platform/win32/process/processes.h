// Processes: CreateProcessA, WaitForInputIdle, GetExitCodeProcess.
//
// No Windows program exists here. A program of ours may stand for one (the network control
// panel that rundll32 opens, for instance): it is registered under the program's file name and
// runs, when started, on a thread of its own as its process's one thread, in this process, so
// that its windows are in the same window system. Any other program is recorded and its start
// fails with ERROR_FILE_NOT_FOUND, as a missing program's does.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/win32/win32_types.h"

struct STARTUPINFOA {
    DWORD cb;
    LPSTR lpReserved;
    LPSTR lpDesktop;
    LPSTR lpTitle;
    DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute, dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    LPBYTE lpReserved2;
    HANDLE hStdInput, hStdOutput, hStdError;
};
using LPSTARTUPINFOA = STARTUPINFOA*;

struct PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
};
using LPPROCESS_INFORMATION = PROCESS_INFORMATION*;

extern "C" {
// The process handle and the handle of its one thread are both waited on until the program
// has returned; both are closed with CloseHandle.
W32API BOOL CreateProcessA(LPCSTR application, LPSTR commandLine, LPSECURITY_ATTRIBUTES process,
                           LPSECURITY_ATTRIBUTES thread, BOOL inheritHandles, DWORD flags,
                           LPVOID environment, LPCSTR directory, LPSTARTUPINFOA startup,
                           LPPROCESS_INFORMATION information);
// 0 once the program waits for input (ProgramIdle) or has ended, WAIT_TIMEOUT, or WAIT_FAILED.
W32API DWORD WaitForInputIdle(HANDLE process, DWORD milliseconds);
W32API BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode);
}

namespace w32 {

// A program runs with its command line and answers its exit code.
using Program = std::function<DWORD(const std::string& commandLine)>;
// Under its file name ("rundll32.exe"; any case, ".exe" implied), whatever folder it is
// started from; an empty program takes the name away again.
W32API void RegisterProgram(const std::string& fileName, Program program);

struct ProgramStart {
    std::string program;  // the file name looked for
    std::string commandLine;
    bool ran;
};
// Every start asked for, in order.
W32API std::vector<ProgramStart> ProgramStarts();
W32API void ClearProgramStarts();

// Called by a program of ours when it first waits for input.
W32API void ProgramIdle();

}  // namespace w32
