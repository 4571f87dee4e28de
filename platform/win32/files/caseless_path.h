// Windows paths on real directories: names compare without regard to ASCII case, so
// "\DRIVERS\kran.sys" and "\drivers\KRAN.sys" name one file.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/win32/win32_types.h"

namespace w32 {

// The real path below base that a relative Windows path names: each component is the
// entry of that name in any case (the entry spelt exactly wins), components not found
// are kept as spelt, "." is skipped. Empty (no path) for ".." or an empty component
// other than a trailing one, so that a path never leaves base.
W32API std::optional<std::filesystem::path> CaselessPath(const std::filesystem::path& base,
                                                         std::string_view windowsPath);

// The existing entry that the path names, or none.
W32API std::optional<std::filesystem::path> FindCaseless(const std::filesystem::path& base,
                                                         std::string_view windowsPath);

}  // namespace w32
