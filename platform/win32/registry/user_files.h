// The user's own files: the per-user folders of the XDG base directory rules, and the opening
// of a file that only its owner may read (the registry database, the log).
#pragma once

#include <string>

#include "platform/win32/win32_types.h"

namespace win32 {

// $HOME when it is absolute, else the home directory of the user database's entry for the
// process's user; empty when neither is known.
W32API std::string UserHomeFolder();

// $XDG_DATA_HOME when it is absolute, else <home>/.local/share; empty without a home.
W32API std::string UserDataFolder();

// $XDG_STATE_HOME when it is absolute, else <home>/.local/state; empty without a home.
W32API std::string UserStateFolder();

// Opens the file with the flags (O_RDWR or O_WRONLY, O_APPEND, ...), making the missing
// parent folders (mode 0700) and the file (mode 0600). An existing file is narrowed to 0600.
// Anything but a regular file is refused without blocking (a FIFO, a device, and a symbolic
// link in the file's own place); -1 with the reason then.
W32API int OpenPrivateFile(const std::string& path, int flags, std::string& reason);

}  // namespace win32
