/*
 * Gathers text and numbers into lines and appends each finished line to a file. The stream
 * operators pass their text to write, which extends the calling thread's pending line for that LOG
 * and hands it to writeLine at each newline. Gathering needs no lock because the pending lines are
 * thread-local; the lock in writeLine covers only the file work.
 */
#include "outside/corekit/log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <map>

#include "platform/win32/registry/user_files.h"

LOG errlog;

namespace {

std::string timestamp() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S ", &local);
    return text;
}

// The line each log is given piece by piece on this thread, until its newline. What a
// thread leaves unfinished is written when the thread ends.
struct PendingLines {
    ~PendingLines() {
        for (auto& [log, line] : lines)
            if (!line.empty())
                log->writeLine(line + "\n");
    }
    std::map<LOG*, std::string> lines;
};

thread_local PendingLines pending;

}  // namespace

std::string LogFilePath() {
    if (const char* path = std::getenv("W36X_LOG"); path && *path)
        return path;
    const std::string state = win32::UserStateFolder();
    return state.empty() ? "" : state + "/w36x/corekit.log";
}

LOG& LOG::operator<<(const char* text) {
    write(text ? text : "(null)");
    return *this;
}

LOG& LOG::operator<<(int value) {
    write(std::to_string(value));
    return *this;
}

void LOG::write(const std::string& text) {
    std::string& line = pending.lines[this];
    for (char c : text) {
        // The time is that of the line's first character, not of its newline.
        if (line.empty())
            line = timestamp();
        line += c;
        if (c == '\n') {
            writeLine(line);
            line.clear();
        }
    }
}

void LOG::writeLine(const std::string& line) {
    std::lock_guard guard(lock_);
    std::string reason;
    const int fd = win32::OpenPrivateFile(LogFilePath(), O_WRONLY | O_APPEND, reason);
    if (fd < 0)
        return;
    // A write may take fewer bytes than asked, so the loop goes on from done; an error drops the
    // rest of the line.
    for (size_t done = 0; done < line.size();) {
        ssize_t n = ::write(fd, line.data() + done, line.size() - done);
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    close(fd);
}
