/*
 * Gives each registry call sole use of one process-wide store and handle table. Constructing a
 * session takes the lock, then clears the thread's failure reason; resolve opens the store if
 * needed and turns a handle into a key. The mutex is not recursive, so a thread must not make a
 * second session while it holds one.
 */
#include "platform/win32/registry/registry_session.h"

#include "platform/win32/registry/registry_failure.h"
#include "platform/win32/registry/registry_location.h"

namespace win32 {

RegistrySession::State& RegistrySession::state() {
    static State instance;
    return instance;
}

// Each call starts without a reason: what RegistryLastFailure gives is the last call's.
RegistrySession::RegistrySession() : state_(state()), lock_(state_.mutex) {
    noteRegistryFailure("");
}

LONG RegistrySession::openDefault() {
    if (state_.store)
        return ERROR_SUCCESS;
    const std::string path = defaultRegistryPath();
    if (path.empty()) {
        noteRegistryFailure("no home folder is known for the registry database");
        return ERROR_BADDB;
    }
    return RegistryStore::open(path, state_.store);
}

LONG RegistrySession::resolve(HKEY handle, REGSAM needs, KeyId& key) {
    if (const LONG error = openDefault(); error != ERROR_SUCCESS)
        return error;
    const auto open = state_.handles.find(handle);
    if (!open)
        return ERROR_INVALID_HANDLE;
    // Every needed right must be there: KEY_READ (0x20019) lacks KEY_SET_VALUE (0x2), so writing
    // through such a handle is denied.
    if ((open->access & needs) != needs)
        return ERROR_ACCESS_DENIED;
    // A handle can outlive its key when the key is deleted through another handle.
    if (const LONG error = state_.store->checkKey(open->key); error != ERROR_SUCCESS)
        return error;
    key = open->key;
    return ERROR_SUCCESS;
}

LONG RegistrySession::useDatabase(const std::string& path) {
    std::unique_ptr<RegistryStore> opened;
    // The new store is opened into a local, so a failure leaves the current store and its handles
    // alone.
    if (const LONG error = RegistryStore::open(path, opened); error != ERROR_SUCCESS)
        return error;
    state_.store = std::move(opened);
    state_.handles.forgetAll();
    return ERROR_SUCCESS;
}

std::string RegistrySession::databasePath() const {
    return state_.store ? state_.store->path() : defaultRegistryPath();
}

}  // namespace win32
