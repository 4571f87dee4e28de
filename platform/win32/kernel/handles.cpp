/*
 * Closes a handle by removing its number as each closable type in turn. The first match ends the
 * search; modules, sockets, icons and other kinds fail with ERROR_INVALID_HANDLE like a dead
 * number.
 */
#include "platform/win32/kernel/handle_table.h"
#include "platform/win32/kernel/last_error.h"
#include "platform/win32/kernel/sync.h"

namespace {

constexpr w32::HandleType kClosableTypes[] = {w32::HandleType::Thread, w32::HandleType::Event,
                                              w32::HandleType::Mutex, w32::HandleType::File,
                                              w32::HandleType::Process};

}  // namespace

BOOL CloseHandle(HANDLE handle) {
    for (w32::HandleType type : kClosableTypes) {
        if (w32::RemoveHandle(handle, type))
            return TRUE;
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}
