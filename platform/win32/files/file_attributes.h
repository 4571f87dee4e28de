// The attribute bits of a real file (file_search.h tells where they are kept).
#pragma once

#include <optional>
#include <string>

#include "platform/win32/win32_types.h"

namespace w32 {

// None when the file does not exist (errno tells why).
std::optional<DWORD> AttributesOf(const std::string& realPath);
// ERROR_SUCCESS or the error; the directory bit and bits Windows does not keep are ignored.
DWORD SetAttributesOf(const std::string& realPath, DWORD attributes);
DWORD ErrorOfErrno(int error);

}  // namespace w32
