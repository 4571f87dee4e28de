// The real directory that stands for the Windows drive "C:\", and the mapping of Windows
// paths on it to real paths (names without regard to case).
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/win32/win32_types.h"

namespace w32 {

// The Windows directory on that drive.
inline constexpr char kWindowsDirectory[] = "C:\\WINDOWS";
inline constexpr char kSystemDirectory[] = "C:\\WINDOWS\\System32";

// $W36X_WINDOWS_DRIVE, else $XDG_DATA_HOME/w36x/drive-c (~/.local/share/w36x/drive-c), until
// SetDriveRoot names another.
W32API std::filesystem::path DriveRoot();
W32API void SetDriveRoot(const std::filesystem::path& root);

// The real path of an absolute Windows path ("C:\WINDOWS\System32", "\WINDOWS", either
// separator); none for another drive, a relative path or one that would leave the drive.
W32API std::optional<std::filesystem::path> RealPath(std::string_view windowsPath);

}  // namespace w32
