/*
 * Keeps one record per service name and moves it through its states, with mutex_ guarding the
 * records. start and stop set a pending state and hand the work to a thread, which loads or
 * unloads without the lock and then takes it to record the outcome. Closing a handle, finishing an
 * operation and sweeping end in deleteIfDone, which removes a marked service once nothing uses it.
 * Threads that outlive their record wait in finished_ until waitForOperations joins them.
 */
#include "platform/win32/services/service_runtime.h"

#include <algorithm>
#include <cctype>

#include "platform/win32/services/legacy_devices.h"
#include "platform/win32/services/service_keys.h"

namespace w32 {

namespace {

std::string lowered(std::string name) {
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return name;
}

}  // namespace

ServiceRuntime& ServiceRuntime::instance() {
    static ServiceRuntime runtime;
    return runtime;
}

ServiceRuntime::~ServiceRuntime() {
    waitForOperations();
}

// The first mention of a name adds a stopped record without handles. The reference stays valid
// while other names come and go, since a map does not move its entries.
ServiceRuntime::State& ServiceRuntime::stateOf(const std::string& name) {
    return states_[lowered(name)];
}

// May erase the record, so a caller must not touch state once this returns.
void ServiceRuntime::deleteIfDone(const std::string& name, State& state) {
    if (state.handles != 0 || state.current != SERVICE_STOPPED || !ServiceMarkedForDelete(name))
        return;
    DeleteServiceKey(name);
    RemoveLegacyDevice(name);
    // This can run on the worker itself, which cannot join itself. Destroying a joinable thread
    // would end the process, so the thread moves to finished_ before its record is erased.
    if (state.worker.joinable())
        finished_.push_back(std::move(state.worker));
    states_.erase(lowered(name));
}

void ServiceRuntime::opened(const std::string& name) {
    std::lock_guard lock(mutex_);
    ++stateOf(name).handles;
}

void ServiceRuntime::closed(const std::string& name) {
    std::lock_guard lock(mutex_);
    State& state = stateOf(name);
    // The count is unsigned: taking one from zero would wrap and keep the service for good.
    if (state.handles > 0)
        --state.handles;
    deleteIfDone(name, state);
}

LONG ServiceRuntime::markForDelete(const std::string& name) {
    std::lock_guard lock(mutex_);
    if (ServiceMarkedForDelete(name))
        return ERROR_SERVICE_MARKED_FOR_DELETE;
    return MarkServiceForDelete(name);
}

void ServiceRuntime::sweep(const std::string& name) {
    std::lock_guard lock(mutex_);
    // Uses find because stateOf would add a record. An unknown name gets a temporary idle one,
    // which passes the handle and state tests and leaves the mark to decide.
    const auto found = states_.find(lowered(name));
    if (found == states_.end()) {
        State idle;
        deleteIfDone(name, idle);
        return;
    }
    deleteIfDone(name, found->second);
}

void ServiceRuntime::runOperation(const std::string& name, std::function<void()> operation) {
    State& state = stateOf(name);
    // The service's last operation has set its state under the lock we hold: it is ending.
    if (state.worker.joinable())
        state.worker.join();
    state.worker = std::thread(std::move(operation));
}

LONG ServiceRuntime::start(const std::string& name, std::function<DWORD()> load) {
    std::lock_guard lock(mutex_);
    State& state = stateOf(name);
    if (state.current != SERVICE_STOPPED)
        return ERROR_SERVICE_ALREADY_RUNNING;
    state.current = SERVICE_START_PENDING;
    state.exitCode = 0;
    // start still holds mutex_ here, so even a load that returns at once waits at its own lock
    // until state.worker is stored and deleteIfDone can move it.
    runOperation(name, [this, name, load = std::move(load)] {
        const DWORD result = load();
        std::lock_guard lock(mutex_);
        State& state = stateOf(name);
        state.current = result == ERROR_SUCCESS ? SERVICE_RUNNING : SERVICE_STOPPED;
        state.exitCode = result;
        deleteIfDone(name, state);
    });
    return ERROR_SUCCESS;
}

LONG ServiceRuntime::stop(const std::string& name, std::function<void()> unload) {
    std::lock_guard lock(mutex_);
    State& state = stateOf(name);
    if (state.current == SERVICE_STOPPED)
        return ERROR_SERVICE_NOT_ACTIVE;
    if (state.current != SERVICE_RUNNING)
        return ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
    state.current = SERVICE_STOP_PENDING;
    runOperation(name, [this, name, unload = std::move(unload)] {
        unload();
        std::lock_guard lock(mutex_);
        State& state = stateOf(name);
        state.current = SERVICE_STOPPED;
        deleteIfDone(name, state);
    });
    return ERROR_SUCCESS;
}

void ServiceRuntime::status(const std::string& name, SERVICE_STATUS& status) {
    std::lock_guard lock(mutex_);
    const State& state = stateOf(name);
    status.dwCurrentState = state.current;
    status.dwControlsAccepted = state.current == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
    status.dwWin32ExitCode = state.exitCode;
}

void ServiceRuntime::stopped(const std::string& name) {
    std::lock_guard lock(mutex_);
    State& state = stateOf(name);
    state.current = SERVICE_STOPPED;
    deleteIfDone(name, state);
}

void ServiceRuntime::waitForOperations() {
    std::vector<std::thread> workers;
    {
        // Only the handover happens under the lock. A worker needs mutex_ to finish, so joining it
        // in this block would deadlock.
        std::lock_guard lock(mutex_);
        workers = std::move(finished_);
        finished_.clear();
        for (auto& [name, state] : states_)
            if (state.worker.joinable())
                workers.push_back(std::move(state.worker));
    }
    for (std::thread& worker : workers)
        worker.join();
}

}  // namespace w32
