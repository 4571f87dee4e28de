// A network namespace of the test process's own (root only): anonymous, so that runs on one
// machine never meet, and gone when the process ends. Interfaces are set up with "ip".
#pragma once

#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace private_network {

inline bool IsRoot() {
    return geteuid() == 0;
}

// Moves the process into a fresh namespace with its loopback up; false when that fails.
inline bool Enter() {
    return unshare(CLONE_NEWNET) == 0 && std::system("ip link set lo up") == 0;
}

// Runs "ip" with the (fixed) arguments; true when it succeeded.
inline bool Ip(const std::string& arguments) {
    return std::system(("ip " + arguments + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace private_network
