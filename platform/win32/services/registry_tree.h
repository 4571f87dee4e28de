// Keys of the registry store as trees: their subkeys, and a key with everything below it.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/registry/registry.h"

namespace w32 {

// Deletes the key named by path below root with all its subkeys; ERROR_FILE_NOT_FOUND when
// there is no such key.
W32API LONG DeleteKeyTree(HKEY root, const std::string& path);
// The names of the key's subkeys in the store's order; none when it cannot be opened.
W32API std::vector<std::string> SubkeyNames(HKEY root, const std::string& path);
W32API bool KeyExists(HKEY root, const std::string& path);

}  // namespace w32
