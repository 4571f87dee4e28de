// Where the registry database lives on disk.
#pragma once

#include <string>

namespace win32 {

// $W36X_REGISTRY, else $XDG_DATA_HOME/w36x/registry.db, else
// ~/.local/share/w36x/registry.db; empty when no home directory is known.
std::string defaultRegistryPath();

// Makes the missing parent directories (mode 0700) and the file itself (mode
// 0600) when it does not exist yet; an existing file is narrowed to 0600. Anything
// but a regular file is refused; false with the reason noted.
bool preparePrivateFile(const std::string& path);

}  // namespace win32
