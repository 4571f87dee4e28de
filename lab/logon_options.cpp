/*
 * Reads the command-line options that choose the SIM and the agent's answers into a LogonOptions.
 * The caller offers one argument at a time; flags are set at once, while the others take the
 * following argument, numbers going through a range check. A true result means only that the
 * option was recognised, so the caller has to look at error as well.
 */
#include "lab/logon_options.h"

#include <cerrno>
#include <cstdlib>

namespace lab {

const char* const kLogonUsage =
    "  --sim FILE       the card file of the SIM in the first adapter's reader (default:\n"
    "                   the lab's own, PIN 1234); the card writes its state back to it\n"
    "  --pcsc           (with --tap) the SIM in a reader of a private pcscd instead\n"
    "  with --tap the operator's agent runs in the wire namespace and w36xlogon --adapter\n"
    "  in adapter 1's, logging on with the SIM; the agent answers as these say:\n"
    "  --logon-reject TEXT   refuses the challenge with the failure text TEXT\n"
    "  --logon-lifetime N    grants registrations of N seconds, 1 to 65535 (refreshed\n"
    "                        before they lapse)\n"
    "  --logon-reauth N      answers the first N refreshes with a demand to authenticate\n"
    "                        again\n"
    "  --logon-resync        confirms the logon with a resynchronisation of the clock\n";

namespace {

// The whole text must be a decimal number from low to high: "12x" stops at the x, and an empty
// text leaves end at its start. strtoul accepts a minus sign and wraps the value round, hence the
// separate test for it.
std::optional<unsigned> count(const char* text, unsigned low, unsigned high) {
    char* end = nullptr;
    // strtoul sets errno on overflow but doesn't clear it on success.
    errno = 0;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (errno || end == text || *end || text[0] == '-' || value < low || value > high)
        return std::nullopt;
    return static_cast<unsigned>(value);
}

}  // namespace

bool TakeLogonOption(int argc, char** argv, int& i, LogonOptions& options, std::string& error) {
    const std::string arg = argv[i];
    if (arg == "--pcsc" || arg == "--logon-resync") {
        (arg == "--pcsc" ? options.pcsc : options.agent.resync) = true;
        return true;
    }
    const bool valued = arg == "--sim" || arg == "--logon-reject" || arg == "--logon-lifetime" ||
                        arg == "--logon-reauth";
    if (!valued)
        return false;
    if (i + 1 == argc) {
        error = arg + " needs a value";
        return true;
    }
    // Leaves i on the value, so the caller's own step goes on to the next option.
    const char* value = argv[++i];
    if (arg == "--sim") {
        options.sim = value;
    } else if (arg == "--logon-reject") {
        options.agent.rejectText = value;
    } else if (arg == "--logon-lifetime") {
        // With 1 to 65535 allowed, "0" and "65536" both leave lifetime empty and set error.
        options.agent.lifetime = count(value, 1, 65535);
        if (!options.agent.lifetime)
            error = arg + " " + value + " is out of range";
    } else if (const auto n = count(value, 0, 1000000)) {
        options.agent.reauthFirst = *n;
    } else {
        error = arg + " " + value + " is out of range";
    }
    return true;
}

}  // namespace lab
