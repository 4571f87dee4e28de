/*
 * Finds programs next to the running executable and runs one to its end with its output in a file,
 * blocking the caller meanwhile.
 */
#include "lab/lab_programs.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

extern char** environ;

namespace lab {

std::string ProgramBeside(const std::string& name) {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return (error ? std::filesystem::path(name) : self.parent_path() / name).string();
}

int RunProgram(const std::vector<std::string>& command, const std::string& output,
               std::string& error) {
    std::vector<char*> argv;
    // posix_spawn takes pointers to non-const characters; they point into command, which outlives
    // the call.
    for (const std::string& a : command)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, output.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // File actions run in the order added: standard output must already be the file when standard
    // error is made its copy.
    posix_spawn_file_actions_adddup2(&files, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = 0;
    const int started = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    // posix_spawn returns the error number itself, so errno is not consulted.
    if (started != 0) {
        error = "cannot start " + command[0] + ": " + std::strerror(started);
        return -1;
    }
    int status = 0;
    // A signal caught by the lab can interrupt the wait, which is then taken up again so that the
    // child is still reaped.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status)) {
        error = command[0] + " was killed by signal " + std::to_string(WTERMSIG(status));
        return -1;
    }
    return WEXITSTATUS(status);
}

}  // namespace lab
