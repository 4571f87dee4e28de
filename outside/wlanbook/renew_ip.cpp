/*
 * Finds the network interface that carries the card's address and runs a DHCP client on it.
 * RenewIpAddress() checks that there is a card and calls StartLeaseRenewal(), which moves the work
 * to a detached thread; there RenewLease() looks up the interface and tries the clients. The
 * outcome goes to the log and into a future.
 */
#include "outside/wlanbook/renew_ip.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <thread>

#include "outside/corekit/log.h"
#include "outside/devlink/kran_comm.h"

extern char** environ;

namespace {

const std::filesystem::path kSystemInterfaces = "/sys/class/net";

// The order matters: a later client is tried only when those before it could not be started.
const std::vector<DhcpClient> kSystemClients = {
    {"dhclient", {"-1"}},  // one attempt, then exit
    {"dhcpcd", {"-n"}},    // rebind the running client's lease
};

std::string addressText(const uint8_t address[6]) {
    // Six pairs of digits and five colons are 17 characters, plus the terminator. The digits are
    // lower case, as Linux writes them, because the comparison with the address file is exact.
    char text[18];
    std::snprintf(text, sizeof(text), "%02x:%02x:%02x:%02x:%02x:%02x", address[0], address[1],
                  address[2], address[3], address[4], address[5]);
    return text;
}

// The client's exit status, or -1 when it could not be started.
int run(const DhcpClient& client, const std::string& interface) {
    std::vector<std::string> args = {client.program};
    args.insert(args.end(), client.options.begin(), client.options.end());
    args.push_back(interface);
    // The pointers lead into the strings of args, so args must not change from here until the
    // spawn. For the first system client on wlan0 the vector is dhclient, -1, wlan0 and the
    // closing null that posix_spawnp needs.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, client.program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    // A signal handled in the meantime ends waitpid with EINTR although the client still runs, so
    // the wait is taken up again.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    // A client ended by a signal counts as 1, a failure; -1 would send RenewLease() on to the next
    // client.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

std::string outcome(RenewResult result, const std::vector<DhcpClient>& clients) {
    switch (result) {
        case RenewResult::Renewed:
            return "renewed";
        case RenewResult::NoInterface:
            return "no network interface has the card's address";
        case RenewResult::Failed:
            return "the DHCP client reported a failure";
        case RenewResult::NoClient:
            break;
    }
    std::string tried;
    for (const DhcpClient& c : clients)
        tried += (tried.empty() ? "" : ", ") + c.program;
    return "no DHCP client is installed (tried " + tried + ")";
}

}  // namespace

std::string InterfaceWithAddress(const std::filesystem::path& netRoot, const uint8_t address[6]) {
    const std::string wanted = addressText(address);
    std::error_code error;
    // With an error code given, a directory that cannot be opened yields no entries instead of an
    // exception, and the result is empty.
    for (const auto& entry : std::filesystem::directory_iterator(netRoot, error)) {
        std::ifstream file(entry.path() / "address");
        std::string text;
        // Extraction stops at white space, so the newline at the end of the file stays out of the
        // comparison.
        if (file >> text && text == wanted)
            return entry.path().filename().string();
    }
    return "";
}

RenewResult RenewLease(const std::filesystem::path& netRoot, const uint8_t address[6],
                       const std::vector<DhcpClient>& clients) {
    // No card reads as the zero address, which the loopback interface has too.
    const bool noCard = std::all_of(address, address + 6, [](uint8_t b) { return b == 0; });
    const std::string interface = noCard ? "" : InterfaceWithAddress(netRoot, address);
    if (interface.empty())
        return RenewResult::NoInterface;
    for (const DhcpClient& client : clients) {
        const int status = run(client, interface);
        // The first client that starts decides the result: 0 is a renewal, and a higher status is
        // a failure after which no other client is tried.
        if (status >= 0)
            return status == 0 ? RenewResult::Renewed : RenewResult::Failed;
    }
    return RenewResult::NoClient;
}

std::future<RenewResult> StartLeaseRenewal(std::filesystem::path netRoot, const uint8_t address[6],
                                           std::vector<DhcpClient> clients) {
    std::promise<RenewResult> done;
    std::future<RenewResult> result = done.get_future();
    // The thread may outlive the caller's array, so it gets its own copy of the bytes.
    std::array<uint8_t, 6> card;
    std::copy(address, address + 6, card.begin());
    std::thread([netRoot = std::move(netRoot), card, clients = std::move(clients),
                 done = std::move(done)]() mutable {
        const RenewResult r = RenewLease(netRoot, card.data(), clients);
        // Logged before the future is made ready, so whoever waits on it finds the line already
        // written.
        errlog << "DHCP renewal: " << outcome(r, clients).c_str() << "\n";
        done.set_value(r);
    }).detach();
    return result;
}

int RenewIpAddress() {
    const bool noCard =
        std::all_of(CommG.CardAddress, CommG.CardAddress + 6, [](uint8_t b) { return b == 0; });
    if (noCard) {
        errlog << "DHCP renewal: no card\n";
        return 0;
    }
    // The returned future is dropped without blocking, because it comes from a promise and not
    // from std::async.
    StartLeaseRenewal(kSystemInterfaces, CommG.CardAddress, kSystemClients);
    return 1;
}
