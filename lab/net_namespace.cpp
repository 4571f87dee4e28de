/*
 * Runs the external ip command once per step and judges each step by its exit status alone.
 * create() has to succeed before adopt(), because adopt() reaches the namespace through name_,
 * which create() fills in. The destructor reads the same string to decide whether there is a
 * namespace to delete.
 */
#include "lab/net_namespace.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <vector>

extern char** environ;

namespace lab {
namespace {

// Runs ip with the arguments, its output silenced; true when it succeeded.
bool ip(std::vector<std::string> args) {
    args.insert(args.begin(), "ip");
    std::vector<char*> argv;
    // The pointers refer to the strings' own buffers, so args must not change until the child has
    // been spawned.
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    const int spawned = posix_spawnp(&pid, "ip", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    int status = 0;
    // A signal can interrupt the wait; trying again keeps the child from being left unreaped.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

bool NetNamespace::create(const std::string& name, std::string& error) {
    // The result is ignored: usually there is no such namespace and the command fails.
    ip({"netns", "del", name});
    if (!ip({"netns", "add", name})) {
        error = "cannot create the network namespace " + name + " (root and iproute2 needed)";
        return false;
    }
    name_ = name;
    ip({"-n", name_, "link", "set", "lo", "up"});
    return true;
}

bool NetNamespace::adopt(const std::string& interface, const std::string& newName,
                         const std::string& address, std::string& error) {
    // The first command runs outside the namespace, the others inside it through -n. The rename
    // precedes the commands that use newName, and the first failure skips the rest.
    const bool adopted = ip({"link", "set", interface, "netns", name_}) &&
                         ip({"-n", name_, "link", "set", interface, "name", newName}) &&
                         ip({"-n", name_, "addr", "add", address, "dev", newName}) &&
                         ip({"-n", name_, "link", "set", newName, "up"});
    if (!adopted)
        error = "cannot move " + interface + " into " + name_ + " as " + newName +
                " with address " + address;
    return adopted;
}

NetNamespace::~NetNamespace() {
    if (!name_.empty())
        ip({"netns", "del", name_});
}

}  // namespace lab
