// Folders: the Windows directory, the system directory and the module folder are Windows paths,
// and mapped Windows folders stand for real directories. RealPath is the one place where a
// backslash path becomes a Linux path.
//
// Defaults: "C:\" is $W36X_DRIVE_C, else $XDG_DATA_HOME/w36x/drive_c, else
// ~/.local/share/w36x/drive_c; the module folder "C:\W36x" is the directory of the project's
// libraries. The Windows and system directories follow the version family (version.h):
// "C:\WINDOWS" and "C:\WINDOWS\SYSTEM" on Windows 95/98/Me, "C:\WINNT" and "C:\WINNT\system32"
// on NT, until set.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/win32/win32_types.h"

namespace w32 {

struct FolderMapping {
    std::string windows_folder;  // "C:\", "C:\W36x"
    std::string real_directory;
};

// Replaces the mappings; the longest Windows folder that a path starts with decides.
W32API void SetFolderMappings(std::vector<FolderMapping> mappings);
W32API std::vector<FolderMapping> FolderMappings();
// Empty restores the family's default.
W32API void SetWindowsDirectory(const std::string& windows_path);
W32API void SetSystemDirectory(const std::string& windows_path);
W32API std::string WindowsDirectory();
W32API std::string SystemDirectory();
// The folder the modules' file names are in; setting it maps it to the libraries' directory.
W32API void SetModuleFolder(const std::string& windows_path);
W32API std::string ModuleFolder();
// Restores every folder setting to its default.
W32API void ResetFolders();

// The Linux path of an absolute Windows path ("C:\WINNT\system32\drivers\kran.sys", or "\..."
// on drive C): separators may be "\" or "/", "." and ".." are resolved without leaving the
// drive, and each part is matched without regard to case against what exists (a part that does
// not exist is kept as written). Nothing for a relative path, a device path ("\\.\name"), a
// network path or a path outside every mapped folder.
W32API std::optional<std::string> RealPath(const char* windows_path);

}  // namespace w32

extern "C" {
// The length without the terminator when it fits, else the size needed with it (nothing is
// written), as on Windows.
W32API UINT GetSystemDirectoryA(LPSTR buffer, UINT size);
W32API UINT GetWindowsDirectoryA(LPSTR buffer, UINT size);
}
