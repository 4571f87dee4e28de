// The open key handles: opaque numbers that callers hold, mapped to keys of the store.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>

#include "platform/win32/registry/registry.h"
#include "platform/win32/registry/registry_store.h"

namespace win32 {

struct OpenKey {
    KeyId key;
    REGSAM access;
};

// Handle numbers are never reused, so a closed or forgotten handle stays invalid
// and never comes to name another key.
class RegistryHandles {
  public:
    HKEY open(KeyId key, REGSAM access);
    // What a handle names: a predefined root (with every right) or an open handle.
    std::optional<OpenKey> find(HKEY handle) const;
    // False for a handle that is not open.
    bool close(HKEY handle);
    // Forgets every open handle (the database they belong to was switched).
    void forgetAll() { open_.clear(); }

    static bool isPredefined(HKEY handle);

  private:
    std::unordered_map<uintptr_t, OpenKey> open_;
    uintptr_t last_ = 0;
};

}  // namespace win32
