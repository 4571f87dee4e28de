// The client's and the agent's network namespaces (root only): both anonymous and of this test
// process's own, so that runs on one machine never meet, and joined by a veth pair: the
// client's end w36xcard has the card's hardware address (tests/simlogon/card_address.h) and
// 10.78.0.1/24, the agent's end w36xagent 10.78.0.2/24. The test's thread, and every thread
// and program it starts, is in the client's; what InAgent runs makes its sockets and threads
// in the agent's.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <string>

#include "tests/simlogon/private_network.h"

namespace private_network {

class SplitNetwork {
  public:
    ~SplitNetwork() {
        for (int fd : {client_, agent_}) {
            if (fd >= 0)
                close(fd);
        }
    }

    // False when a namespace or the link could not be made.
    bool Enter() {
        if (!private_network::Enter() || (client_ = OpenOwn()) < 0 || unshare(CLONE_NEWNET) != 0 ||
            !Ip("link set lo up") || (agent_ = OpenOwn()) < 0 || setns(client_, CLONE_NEWNET) != 0)
            return false;
        return Ip("link add w36xcard type veth peer name w36xagent netns /proc/self/fd/" +
                  std::to_string(agent_)) &&
               Ip("link set w36xcard address 02:a0:f8:12:34:56") &&
               Ip("addr add 10.78.0.1/24 dev w36xcard") && Ip("link set w36xcard up") &&
               InAgent([] {
                   return Ip("addr add 10.78.0.2/24 dev w36xagent") && Ip("link set w36xagent up");
               });
    }

    // Runs step in the agent's namespace and comes back to the client's.
    template <typename Step>
    auto InAgent(Step step) -> decltype(step()) {
        setns(agent_, CLONE_NEWNET);
        auto result = step();
        setns(client_, CLONE_NEWNET);
        return result;
    }

  private:
    // The calling thread's namespace, inherited by the programs "ip" runs as.
    static int OpenOwn() { return open("/proc/thread-self/ns/net", O_RDONLY); }

    int client_ = -1;
    int agent_ = -1;
};

}  // namespace private_network
