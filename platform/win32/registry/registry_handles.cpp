/*
 * Hands out increasing numbers as key handles and maps them back to a key and its rights;
 * predefined roots are computed from their number instead of being stored.
 */
#include "platform/win32/registry/registry_handles.h"

namespace win32 {

namespace {

uintptr_t number(HKEY handle) {
    return reinterpret_cast<uintptr_t>(handle);
}

const uintptr_t kFirstPredefined = number(HKEY_CLASSES_ROOT);

}  // namespace

bool RegistryHandles::isPredefined(HKEY handle) {
    // The subtraction is unsigned, so a handle below the first root wraps to a huge number and
    // fails this one comparison.
    return number(handle) - kFirstPredefined < static_cast<uintptr_t>(kRootKeyCount);
}

HKEY RegistryHandles::open(KeyId key, REGSAM access) {
    // Zero is skipped because it would read as a null handle.
    do {
        ++last_;
    } while (last_ == 0 || isPredefined(reinterpret_cast<HKEY>(last_)) || open_.contains(last_));
    open_.emplace(last_, OpenKey{key, access});
    return reinterpret_cast<HKEY>(last_);
}

std::optional<OpenKey> RegistryHandles::find(HKEY handle) const {
    if (isPredefined(handle)) {
        // HKEY_LOCAL_MACHINE, 0x80000002, lies 2 past the first root and so becomes kFirstRootKey
        // + 2.
        return OpenKey{kFirstRootKey + static_cast<KeyId>(number(handle) - kFirstPredefined),
                       KEY_ALL_ACCESS};
    }
    const auto entry = open_.find(number(handle));
    if (entry == open_.end())
        return std::nullopt;
    return entry->second;
}

bool RegistryHandles::close(HKEY handle) {
    return open_.erase(number(handle)) == 1;
}

}  // namespace win32
