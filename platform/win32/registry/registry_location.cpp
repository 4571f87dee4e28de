/*
 * Picks the database path from the environment or the user's data folder, and readies the file on
 * disk.
 */
#include "platform/win32/registry/registry_location.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/win32/registry/registry_failure.h"
#include "platform/win32/registry/user_files.h"

namespace win32 {

std::string defaultRegistryPath() {
    // A variable that is set but empty counts as unset.
    if (const char* path = std::getenv("W36X_REGISTRY"); path && *path)
        return path;
    const std::string data = UserDataFolder();
    return data.empty() ? "" : data + "/w36x/registry.db";
}

bool preparePrivateFile(const std::string& path) {
    std::string reason;
    const int fd = OpenPrivateFile(path, O_RDWR, reason);
    if (fd < 0) {
        noteRegistryFailure(reason);
        return false;
    }
    // Opening did the work; the descriptor itself is not needed.
    close(fd);
    return true;
}

}  // namespace win32
