// The registry of the process: one store and its open handles, used under one lock.
#pragma once

#include <mutex>
#include <string>

#include "platform/win32/registry/registry_handles.h"
#include "platform/win32/registry/registry_store.h"

namespace win32 {

// Holds the registry's lock for as long as it lives; every registry call runs
// inside one session.
class RegistrySession {
  public:
    RegistrySession();

    // The key a handle names, when the handle is open, grants every right in
    // `needs` and its key still exists. Opens the store at its default location
    // when none is open yet.
    LONG resolve(HKEY handle, REGSAM needs, KeyId& key);

    // Open once resolve() has succeeded.
    RegistryStore& store() { return *state_.store; }
    RegistryHandles& handles() { return state_.handles; }

    // Switches to another database; the handles of the previous one are forgotten.
    // On failure the current database stays in use.
    LONG useDatabase(const std::string& path);
    // The database in use, or the one the first call will open.
    std::string databasePath() const;

  private:
    struct State {
        std::mutex mutex;
        std::unique_ptr<RegistryStore> store;
        RegistryHandles handles;
    };
    static State& state();

    LONG openDefault();

    State& state_;
    std::scoped_lock<std::mutex> lock_;
};

}  // namespace win32
