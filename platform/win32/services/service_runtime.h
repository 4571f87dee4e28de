// The running state of each service in this process: the states of SERVICE_STATUS and the
// moves between them, the handles open on it, its mark for deletion.
//
//   STOPPED --start--> START_PENDING --loaded--> RUNNING --stop--> STOP_PENDING --> STOPPED
//                            \--load failed (exit code)--> STOPPED
//
// Loads and unloads run on a thread of their own; a service marked for deletion goes from the
// registry once it is stopped and its last handle is closed.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/services/services.h"

namespace w32 {

class ServiceRuntime {
  public:
    static ServiceRuntime& instance();
    ~ServiceRuntime();

    void opened(const std::string& name);
    // Forgets one handle; deletes a marked service's key when nothing holds it any more.
    void closed(const std::string& name);
    // ERROR_SERVICE_MARKED_FOR_DELETE when it was marked already.
    LONG markForDelete(const std::string& name);

    // Moves a stopped service to START_PENDING and runs load on the service's thread; its
    // answer ends the start: RUNNING for ERROR_SUCCESS, else STOPPED with that exit code.
    LONG start(const std::string& name, std::function<DWORD()> load);
    // Moves a running service to STOP_PENDING and runs unload on the service's thread.
    LONG stop(const std::string& name, std::function<void()> unload);
    // dwCurrentState, dwControlsAccepted and dwWin32ExitCode of the service.
    void status(const std::string& name, SERVICE_STATUS& status);
    // Forgets a service without handles or operations whose key is gone, or deletes a
    // marked one left without handles (a process that ended before closing them).
    void sweep(const std::string& name);

    // The driver service's kernel went away with it: it is stopped, nothing unloaded.
    void stopped(const std::string& name);

    void waitForOperations();

  private:
    struct State {
        DWORD current = SERVICE_STOPPED;
        DWORD exitCode = 0;
        size_t handles = 0;
        std::thread worker;
    };
    State& stateOf(const std::string& name);                   // with mutex_ held
    void deleteIfDone(const std::string& name, State& state);  // with mutex_ held
    void runOperation(const std::string& name, std::function<void()> operation);

    std::mutex mutex_;
    std::map<std::string, State> states_;  // by lower-case name
    std::vector<std::thread> finished_;
};

}  // namespace w32
