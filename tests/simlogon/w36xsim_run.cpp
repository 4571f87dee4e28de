#include "tests/simlogon/w36xsim_run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace test {
namespace {

// A file that cannot be opened reads as empty text, as when the tool wrote no log.
std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

ToolRun RunTool(const std::string& program, const std::vector<std::string>& arguments,
                const std::string& input, const std::vector<std::string>& environment,
                const std::function<void()>& whileRunning) {
    char name[] = "/tmp/w36x-tool-run-XXXXXX";
    const std::string folder = mkdtemp(name) ? name : "";
    ToolRun run;
    if (folder.empty())
        return run;
    const std::string in = folder + "/in", out = folder + "/out", err = folder + "/err";
    std::ofstream(in) << input;
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> args;
    for (auto& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    std::vector<std::string> variables = environment;
    variables.push_back("W36X_LOG=" + folder + "/log");
    for (char** e = environ; *e; ++e)
        variables.emplace_back(*e);
    std::vector<char*> env;
    for (auto& v : variables)
        env.push_back(v.data());
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data()) == 0) {
        int status = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kToolRunSeconds);
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= until && !run.stuck) {
                run.stuck = true;
                kill(pid, SIGKILL);
            }
            if (whileRunning)
                whileRunning();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = readFile(out);
    run.err = readFile(err);
    if (run.stuck)
        run.err += "(still running after " + std::to_string(kToolRunSeconds) + " s: killed)\n";
    run.log = readFile(folder + "/log");
    std::filesystem::remove_all(folder);
    return run;
}

}  // namespace test
