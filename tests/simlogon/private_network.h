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

// Enters a fresh namespace with a veth pair, both ends up: w36xcard with the card's hardware
// address (tests/simlogon/card_address.h), w36xpeer for the network's side.
inline bool EnterWithCardLink() {
    return Enter() && Ip("link add w36xcard type veth peer name w36xpeer") &&
           Ip("link set w36xcard address 02:a0:f8:12:34:56") &&
           Ip("link set w36xpeer address 02:a0:f8:65:43:21") && Ip("link set w36xcard up") &&
           Ip("link set w36xpeer up");
}

}  // namespace private_network
