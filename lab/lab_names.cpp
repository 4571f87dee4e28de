/*
 * Claims a name prefix for one process with a lock on a file of that prefix, and gives it back
 * when the object is destroyed. claim() checks the prefix, makes the folder, then opens, locks and
 * verifies the file before writing its pid there. The LabNames it returns owns the descriptor, so
 * the prefix is held just as long as that object lives.
 */
#include "lab/lab_names.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace lab {

namespace {

constexpr size_t kPrefixMost = 10;

std::string systemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

}  // namespace

bool LabNames::validPrefix(const std::string& prefix) {
    return !prefix.empty() && prefix.size() <= kPrefixMost &&
           std::all_of(prefix.begin(), prefix.end(), [](char c) {
               // Neither '/' nor '.' passes, so the prefix cannot lead the lock's path out of its
               // folder.
               return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
           });
}

std::unique_ptr<LabNames> LabNames::claim(const std::string& prefix, std::string& error,
                                          const std::string& lockFolder) {
    if (!validPrefix(prefix)) {
        error = "bad name " + prefix;
        return nullptr;
    }
    if (mkdir(lockFolder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = systemError("cannot create " + lockFolder);
        return nullptr;
    }
    const std::string path = lockFolder + "/lab-" + prefix + ".lock";
    for (;;) {
        // O_CLOEXEC keeps the descriptor out of programs started with exec, which would otherwise
        // hold the lock on after this process.
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            error = systemError("cannot open " + path);
            return nullptr;
        }
        // The lock goes with its holder, so a dead lab's lock is free again.
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            char text[32] = {};
            const ssize_t n = pread(fd, text, sizeof text - 1, 0);
            close(fd);
            // A holder that has locked the file but not yet written its pid leaves nothing to
            // read, hence the "?".
            const std::string owner = n > 0 ? std::string(text, static_cast<size_t>(n)) : "?";
            error = "the names " + prefix + "* are held by the lab with pid " +
                    owner.substr(0, owner.find('\n')) + "; choose others with --name";
            return nullptr;
        }
        // A holder removes the file as it lets go: a lock on a file no longer in its place
        // holds nothing, so take the one there now.
        struct stat held {
        }, there{};
        if (fstat(fd, &held) != 0 || stat(path.c_str(), &there) != 0 ||
            held.st_ino != there.st_ino || held.st_dev != there.st_dev) {
            close(fd);
            continue;
        }
        const std::string pid = std::to_string(getpid()) + "\n";
        if (ftruncate(fd, 0) != 0 || pwrite(fd, pid.data(), pid.size(), 0) < 0) {
            // The message is built before close(), which may change errno.
            error = systemError("cannot write " + path);
            close(fd);
            return nullptr;
        }
        return std::unique_ptr<LabNames>(new LabNames(prefix, path, fd));
    }
}

LabNames::~LabNames() {
    // Unlinked while still locked: closed first, the file could be locked by another lab, and
    // unlink would then take that lab's file away.
    unlink(path_.c_str());
    close(lock_);
}

std::string LabNames::passingName(size_t n) {
    return "w36x" + std::to_string(getpid()) + "-" + std::to_string(n);
}

}  // namespace lab
