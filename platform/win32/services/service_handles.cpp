/*
 * Keeps the table behind the service control manager's handles, shared by the whole process under
 * one mutex. Lookups return copies, so a caller can go on using an entry after another thread
 * closes it.
 */
#include "platform/win32/services/service_handles.h"

namespace w32 {

namespace {
// Numbers step by four from a base of their own, so they never look like another family's.
constexpr uintptr_t kBase = 0x5C000000u;
// Undoes the offset added by open: 0x5C000008 gives key 8. A foreign value is not dereferenced,
// just looked up as a number.
uintptr_t numberOf(SC_HANDLE handle) {
    return reinterpret_cast<uintptr_t>(handle) - kBase;
}
}  // namespace

ServiceHandles& ServiceHandles::instance() {
    static ServiceHandles handles;
    return handles;
}

SC_HANDLE ServiceHandles::open(ServiceHandle handle) {
    std::lock_guard lock(mutex_);
    // Stepping first makes 0x5C000004 the first handle; key 0 is not issued.
    last_ += 4;
    open_[last_] = std::move(handle);
    return reinterpret_cast<SC_HANDLE>(kBase + last_);
}

std::optional<ServiceHandle> ServiceHandles::find(SC_HANDLE handle) {
    std::lock_guard lock(mutex_);
    const auto found = open_.find(numberOf(handle));
    if (found == open_.end())
        return std::nullopt;
    return found->second;
}

std::optional<ServiceHandle> ServiceHandles::close(SC_HANDLE handle) {
    std::lock_guard lock(mutex_);
    const auto found = open_.find(numberOf(handle));
    if (found == open_.end())
        return std::nullopt;
    ServiceHandle closed = std::move(found->second);
    open_.erase(found);
    return closed;
}

}  // namespace w32
