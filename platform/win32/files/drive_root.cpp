/*
 * Keeps the directory that plays drive C: and maps absolute Windows paths into it. The root is
 * process-wide state under rootMutex, settled at the first DriveRoot call or by SetDriveRoot;
 * RealPath strips the drive prefix and leaves the rest to CaselessPath.
 */
#include "platform/win32/files/drive_root.h"

#include <cctype>
#include <cstdlib>
#include <mutex>

#include "platform/win32/files/caseless_path.h"

namespace w32 {

namespace {

std::mutex rootMutex;
std::optional<std::filesystem::path> chosenRoot;

std::filesystem::path defaultRoot() {
    if (const char* dir = std::getenv("W36X_WINDOWS_DRIVE"); dir && *dir)
        return dir;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
        return std::filesystem::path(data) / "w36x" / "drive-c";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home ? home : ".") / ".local" / "share" / "w36x" / "drive-c";
}

bool separator(char c) {
    return c == '\\' || c == '/';
}

}  // namespace

// The environment is read only while no root is chosen, and the result is kept, so later changes
// to the variables do not move the drive. A copy is returned, as the stored path may change once
// the lock is released.
std::filesystem::path DriveRoot() {
    std::lock_guard lock(rootMutex);
    if (!chosenRoot)
        chosenRoot = defaultRoot();
    return *chosenRoot;
}

void SetDriveRoot(const std::filesystem::path& root) {
    std::lock_guard lock(rootMutex);
    chosenRoot = root;
}

std::optional<std::filesystem::path> RealPath(std::string_view windowsPath) {
    if (windowsPath.size() >= 2 && windowsPath[1] == ':') {
        if (std::toupper(static_cast<unsigned char>(windowsPath[0])) != 'C')
            return std::nullopt;
        windowsPath.remove_prefix(2);
    }
    // "C:\WINDOWS" has lost its "C:" here and passes as "\WINDOWS"; "C:WINDOWS" has no separator
    // left in front and is refused as relative.
    if (windowsPath.empty() || !separator(windowsPath[0]))
        return std::nullopt;
    return CaselessPath(DriveRoot(), windowsPath.substr(1));
}

}  // namespace w32
