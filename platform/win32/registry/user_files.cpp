/*
 * Finds the user's folders and opens private files in them. The data and state folders come from
 * their environment variable or else from the home folder, and an empty string means that none was
 * found. Opening a file first makes its parent folders, then checks type and mode on the open
 * descriptor rather than on the path, so the checks concern the very file that is returned.
 */
#include "platform/win32/registry/user_files.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace win32 {

namespace {

// A relative value does not count (the rules ask for it to be ignored).
std::string absoluteVariable(const char* name) {
    const char* value = std::getenv(name);
    return value && value[0] == '/' ? value : "";
}

std::string folderUnderHome(const char* variable, const char* fallback) {
    if (std::string folder = absoluteVariable(variable); !folder.empty())
        return folder;
    // The fallback brings its own leading slash: "/home/me" gives "/home/me/.local/share".
    const std::string home = UserHomeFolder();
    return home.empty() ? "" : home + fallback;
}

// Reads errno, so it must run before any other call that may change it.
std::string systemReason(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

bool makeFolders(const std::string& file, std::string& reason) {
    // Starting at 1 skips the root slash. "/a/b/file" makes "/a" and "/a/b"; the last part is left
    // to open.
    for (size_t slash = file.find('/', 1); slash != std::string::npos;
         slash = file.find('/', slash + 1)) {
        const std::string folder = file.substr(0, slash);
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            reason = systemReason("cannot create the folder", folder);
            return false;
        }
    }
    return true;
}

}  // namespace

int OpenPrivateFile(const std::string& path, int flags, std::string& reason) {
    if (path.empty()) {
        reason = "no file name";
        return -1;
    }
    if (!makeFolders(path, reason))
        return -1;
    // O_NONBLOCK keeps the open from hanging on a FIFO before its type is known.
    const int fd = open(path.c_str(), flags | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
        reason = errno == ELOOP ? "a symbolic link is in the place of " + path
                                : systemReason("cannot open", path);
        return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        reason = path + " is not a regular file";
        return -1;
    }
    // Blocking from here on, as a regular file never blocks anyway.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if ((st.st_mode & 0777) != 0600 && fchmod(fd, 0600) != 0) {
        // The reason is built before close, which could overwrite errno.
        reason = systemReason("cannot narrow the mode of", path);
        close(fd);
        return -1;
    }
    return fd;
}

std::string UserHomeFolder() {
    if (std::string home = absoluteVariable("HOME"); !home.empty())
        return home;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when there is no fixed limit.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->pw_dir || found->pw_dir[0] != '/')
        return "";
    // pw_dir points into buffer, so the path is copied into the returned string before buffer goes
    // away.
    return found->pw_dir;
}

std::string UserDataFolder() {
    return folderUnderHome("XDG_DATA_HOME", "/.local/share");
}

std::string UserStateFolder() {
    return folderUnderHome("XDG_STATE_HOME", "/.local/state");
}

}  // namespace win32
