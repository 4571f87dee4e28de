// A key of the registry store with everything below it.
#pragma once

#include <string>

#include "platform/win32/registry/registry.h"

namespace w32 {

// Deletes the key named by path below root with all its subkeys; ERROR_FILE_NOT_FOUND when
// there is no such key.
LONG DeleteKeyTree(HKEY root, const std::string& path);

}  // namespace w32
