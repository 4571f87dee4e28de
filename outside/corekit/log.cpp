#include "outside/corekit/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

LOG errlog;

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

void createFolders(const std::string& file) {
    for (size_t slash = file.find('/', 1); slash != std::string::npos;
         slash = file.find('/', slash + 1))
        mkdir(file.substr(0, slash).c_str(), 0700);
}

std::string timestamp() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S ", &local);
    return text;
}

}  // namespace

std::string LogFilePath() {
    if (std::string path = environment("W36X_LOG"); !path.empty())
        return path;
    if (std::string state = environment("XDG_STATE_HOME"); !state.empty())
        return state + "/w36x/corekit.log";
    return environment("HOME") + "/.local/state/w36x/corekit.log";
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
    std::lock_guard guard(lock_);
    std::string out;
    for (char c : text) {
        if (atLineStart_)
            out += timestamp();
        out += c;
        atLineStart_ = c == '\n';
    }
    const std::string path = LogFilePath();
    createFolders(path);
    int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    fchmod(fd, 0600);
    for (size_t done = 0; done < out.size();) {
        ssize_t n = ::write(fd, out.data() + done, out.size() - done);
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    close(fd);
}
