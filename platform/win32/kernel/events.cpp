/*
 * Creates unnamed events as handles and sets or resets them through Change, which looks up the
 * event and alters its state under the dispatcher lock.
 */
#include "platform/win32/kernel/last_error.h"
#include "platform/win32/kernel/sync.h"
#include "platform/win32/kernel/sync_objects.h"

using namespace w32;

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manual_reset, BOOL initial_state, LPCSTR name) {
    if (name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::lock_guard guard(DispatcherLock());
    return IssueHandle(std::make_shared<Event>(manual_reset, initial_state));
}

namespace {

BOOL Change(HANDLE handle, void (Event::*change)()) {
    // The shared pointer keeps the event alive until the change is done, even if its handle is
    // removed from the table meanwhile.
    std::shared_ptr<Event> event = FindObject<Event>(handle);
    if (!event) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard guard(DispatcherLock());
    ((*event).*change)();
    return TRUE;
}

}  // namespace

BOOL SetEvent(HANDLE handle) {
    return Change(handle, &Event::Set);
}

BOOL ResetEvent(HANDLE handle) {
    return Change(handle, &Event::Reset);
}
