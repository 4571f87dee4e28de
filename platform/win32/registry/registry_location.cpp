#include "platform/win32/registry/registry_location.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

namespace win32 {

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string homeDirectory() {
    if (std::string home = environment("HOME"); !home.empty())
        return home;
    const passwd* entry = getpwuid(getuid());
    return entry && entry->pw_dir ? entry->pw_dir : "";
}

bool makeDirectories(const std::filesystem::path& directory) {
    std::filesystem::path prefix;
    for (const auto& part : directory) {
        prefix /= part;
        if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

}  // namespace

std::string defaultRegistryPath() {
    if (std::string path = environment("W36X_REGISTRY"); !path.empty())
        return path;
    // Only an absolute XDG_DATA_HOME counts; a relative one is ignored.
    std::filesystem::path data = environment("XDG_DATA_HOME");
    if (!data.is_absolute()) {
        const std::string home = homeDirectory();
        if (home.empty())
            return "";
        data = std::filesystem::path(home) / ".local" / "share";
    }
    return data / "w36x" / "registry.db";
}

bool preparePrivateFile(const std::string& path) {
    const std::filesystem::path file(path);
    if (file.has_parent_path() && !makeDirectories(file.parent_path()))
        return false;
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

}  // namespace win32
