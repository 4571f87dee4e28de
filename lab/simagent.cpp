// simagent: the operator's network agent on its own, for a person or the lab to log on to. It
// listens on the wildcard address (so that it hears broadcast solicitations) and port 1340,
// knows the subscribers of the card files it is given, and prints one line per request heard.
// Run it in a network namespace of its own: the port is fixed.
#include <arpa/inet.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "emulator/agent/network_agent.h"

namespace {

using emulator::agent::Heard;

// Written by the signal handlers and read by the loop in main(). volatile sig_atomic_t is the type
// a handler may store to, and it makes the loop read the flag afresh on each pass.
volatile std::sig_atomic_t stopRequested = 0;

void usage() {
    std::printf(
        "usage: simagent --card FILE [--card FILE]... [--address A] [--port P] [--rands N]\n"
        "                [--key-lifetime S] [--lifetime-limit S] [--grant S] [--resync]\n"
        "                [--reject PHASE TEXT] [--silent PHASE N] [--reauth N]\n"
        "  --card FILE       a card file of the emulated SIM (docs/CARD_FILES.md): its IMSI,\n"
        "                    Ki and algorithm make one subscriber\n"
        "  --address A       the address to listen on (default 0.0.0.0, every interface)\n"
        "  --port P          the port (default 1340)\n"
        "  --rands N         RANDs per challenge, 1 to 20 (default 3)\n"
        "  --key-lifetime S  the key lifetime of each challenge in seconds (default 3600)\n"
        "  --lifetime-limit S  the advertised lifetime limit (default 14400)\n"
        "  --grant S         the registration lifetime granted (default: the one asked for,\n"
        "                    at most the limit)\n"
        "  --resync          EAP Success comes with REPLY_RESYNC, then a registration\n"
        "  --reject PHASE TEXT  refuses the phase's requests with the failure text; PHASE is\n"
        "                    identity, start, challenge, registration or deregistration\n"
        "  --silent PHASE N  leaves the phase's first N requests unanswered\n"
        "  --reauth N        answers the first N refreshes with REPLY_REAUTH\n");
}

// The enumerator's value is the index, so the table must keep the order in which Heard declares
// its kinds; a new kind needs its name at the same position.
const char* NameOf(Heard kind) {
    static const char* const names[] = {
        "solicitation", "identity", "start",       "challenge",   "registration", "deregistration",
        "notification", "nak",      "bad-subtype", "bad-version", "refused"};
    return names[static_cast<int>(kind)];
}

// The inverse of a table lookup: the position of the matching name becomes the enumerator. The
// names must therefore stand in AgentPhase's order, and the table needs at least kAgentPhaseCount
// entries. The match is exact, so "Start" yields nothing.
std::optional<emulator::agent::AgentPhase> PhaseNamed(const std::string& name) {
    static const char* const names[] = {"identity", "start", "challenge", "registration",
                                        "deregistration"};
    for (size_t i = 0; i < emulator::agent::kAgentPhaseCount; ++i) {
        if (name == names[i])
            return static_cast<emulator::agent::AgentPhase>(i);
    }
    return std::nullopt;
}

// A whole decimal number from low to high, or none.
std::optional<unsigned long> Number(const char* text, unsigned long low, unsigned long high) {
    char* end = nullptr;
    // strtoul reports overflow through errno and does not reset it on success, so an old error
    // would otherwise reject a good number.
    errno = 0;
    const unsigned long value = std::strtoul(text, &end, 10);
    // end == text means that no digits were found, and a character left at end means trailing
    // text: "20x" stops at the x and is refused. For a port, "-1" wraps to the largest unsigned
    // long and fails the upper bound.
    if (errno || end == text || *end || value < low || value > high)
        return std::nullopt;
    return value;
}

}  // namespace

int main(int argc, char** argv) {
    emulator::agent::AgentOptions options;
    std::vector<std::string> cards;
    auto& behaviour = options.behaviour;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        // Takes the option's value by advancing the loop's own i, which it captures by reference.
        // It ends the program with status 2 when the value is missing or out of range, so the
        // callers' casts to narrower types cannot cut anything off as long as their bounds fit the
        // type.
        auto number = [&](unsigned long low, unsigned long high) {
            const auto value = hasValue ? Number(argv[++i], low, high) : std::nullopt;
            if (!value) {
                std::fprintf(stderr, "simagent: %s needs a number from %lu to %lu\n", arg.c_str(),
                             low, high);
                std::exit(2);
            }
            return *value;
        };
        // With --card as the last argument hasValue is false, the test fails and the chain ends in
        // the usage text.
        if (arg == "--card" && hasValue) {
            cards.push_back(argv[++i]);
        } else if (arg == "--address" && hasValue) {
            options.address = argv[++i];
        } else if (arg == "--port") {
            options.port = static_cast<uint16_t>(number(1, 65535));
        } else if (arg == "--rands") {
            behaviour.randCount = static_cast<unsigned>(number(1, 20));
        } else if (arg == "--key-lifetime") {
            behaviour.keyLifetime = static_cast<uint32_t>(number(0, 0xFFFFFFFFul));
        } else if (arg == "--lifetime-limit") {
            behaviour.lifetimeLimit = static_cast<uint16_t>(number(0, 65535));
        } else if (arg == "--grant") {
            behaviour.grantedLifetime = static_cast<uint16_t>(number(0, 65535));
        } else if (arg == "--resync") {
            behaviour.successCode = REPLY_RESYNC;
        } else if (arg == "--reauth") {
            behaviour.reauthFirst = static_cast<unsigned>(number(0, 1000000));
        } else if ((arg == "--reject" || arg == "--silent") && i + 2 < argc) {
            // The test for i + 2 guarantees both operands: this ++i takes the phase, and the next
            // one, here or inside number(), takes the text or the count. hasValue was computed
            // before either step and is true as well. "--reject start" without a text fails the
            // test and prints the usage.
            const auto phase = PhaseNamed(argv[++i]);
            if (!phase) {
                std::fprintf(stderr, "simagent: unknown phase %s\n", argv[i]);
                return 2;
            }
            if (arg == "--reject")
                behaviour.Phase(*phase).rejectText = argv[++i];
            else
                behaviour.Phase(*phase).silentFirst = static_cast<unsigned>(number(0, 1000000));
        } else if (arg == "--help") {
            usage();
            return 0;
        } else {
            usage();
            return 2;
        }
    }
    if (cards.empty()) {
        usage();
        return 2;
    }
    std::string error;
    auto subscribers = emulator::agent::LoadSubscribers(cards, error);
    // From here on a failure returns 1; mistakes on the command line return 2.
    if (!subscribers) {
        std::fprintf(stderr, "simagent: %s\n", error.c_str());
        return 1;
    }
    options.subscribers = std::move(*subscribers);
    // Built now because options is moved into Start() on the next line.
    const std::string where = options.address + ":" + std::to_string(options.port);
    auto agent = emulator::agent::NetworkAgent::Start(std::move(options), error);
    if (!agent) {
        std::fprintf(stderr, "simagent: %s\n", error.c_str());
        return 1;
    }
    // The handlers do no more than set the flag, as little else is allowed in a signal handler;
    // the loop below does the rest.
    std::signal(SIGINT, [](int) { stopRequested = 1; });
    std::signal(SIGTERM, [](int) { stopRequested = 1; });
    std::printf("simagent: listening on %s with %zu subscribers\n", where.c_str(), cards.size());
    // A stdout that is a pipe or a file is buffered in blocks; flushing lets whoever waits for
    // this line see it at once.
    std::fflush(stdout);
    // HeardSoFar() gives the whole list on each call, so this index of the first unprinted entry
    // keeps lines from being repeated. With 3 printed and 5 heard, entries 3 and 4 are printed.
    size_t printed = 0;
    while (!stopRequested) {
        // A signal that arrives during the sleep does not cut the round short: what was heard by
        // then is still printed before the loop tests the flag.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const auto heard = agent->HeardSoFar();
        for (; printed < heard.size(); ++printed) {
            // INET_ADDRSTRLEN has room for the longest dotted address and its terminator; starting
            // empty, the buffer prints as nothing if the conversion fails.
            char client[INET_ADDRSTRLEN] = "";
            inet_ntop(AF_INET, &heard[printed].client, client, sizeof client);
            std::printf("%s from %s lifetime %u %s\n", NameOf(heard[printed].kind), client,
                        heard[printed].lifetime,
                        heard[printed].answered ? "answered" : "unanswered");
        }
        std::fflush(stdout);
    }
    return 0;
}
