// w36xlogon: the SIM logon for a person at a shell. It makes a CAuthenticationControl with a
// window of the window system that receives its events, logs on to the first agent that
// answers, prints each event as one line, stays registered for --seconds (answering the
// re-authentication question with yes, so the engine refreshes and re-authenticates as it
// would for the control application) or until Ctrl-C, logs off and exits 0 when it was
// connected and disconnected cleanly, 1 otherwise with the reason.
//
// The PIN is never an argument: chipcard's PIN dialog, which comes on the SIM worker's thread,
// is answered from the terminal without echo, or from one line of standard input with
// --pin-stdin. The settings of "Protocol Settings" come from the registry store (the first set
// of lifetimes); --agent replaces the solicitation address in this run only, never in the store.
#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "outside/corekit/tdbase.h"
#include "outside/devlink/kran_comm.h"
#include "platform/win32/kernel/library_names.h"
#include "platform/win32/windows.h"
#include "simlogon/auth/auth_events.h"
#include "simlogon/auth/authentication_control.h"
#include "simlogon/tools/answered_sim_access.h"
#include "simlogon/tools/pin_refusal.h"

namespace {

constexpr int kExitFailed = 1;
// Kept apart from a failed logon. An option with a malformed value is reported by fail and so
// exits with 1, not with this.
constexpr int kExitUsage = 2;
// The engine solicits without end; a person is told after this long that no agent answered.
constexpr int kAgentWaitSeconds = 30;
// The upper bound of --seconds, 24 hours: 86400 is taken, 86401 is refused.
constexpr unsigned long kMostSeconds = 86400;
constexpr DWORD kLookEveryMs = 5;

// Written by the signal handlers and cleared by OnInterrupt. The handlers do nothing else, so the
// control is called from the loop in Run and not from inside a signal.
volatile std::sig_atomic_t interrupted = 0;

// What the command line asked for. An empty agent leaves the stored solicitation address in force,
// and an unset mac leaves the card address as CommG has it.
struct Options {
    bool adapter = false;
    bool pinFromStandardInput = false;
    std::optional<std::array<uint8_t, 6>> mac;
    std::string agent;
    std::string realm;
    std::optional<unsigned long> seconds;  // none: until Ctrl-C
};

int usage() {
    std::fprintf(stderr,
                 "usage: w36xlogon [--adapter] [--pin-stdin] [--mac ADDRESS] [--agent ADDRESS]\n"
                 "                 [--seconds N] [--realm REALM]\n"
                 "  --adapter        the SIM in the adapter's reader, through the lab's device\n"
                 "                   socket in W36X_DEVICE (else the reader chipcard chooses)\n"
                 "  --pin-stdin      the PIN is one line of standard input (else it is asked on\n"
                 "                   the terminal, when the card wants it)\n"
                 "  --mac ADDRESS    the hardware address (aa:bb:cc:dd:ee:ff) of the interface\n"
                 "                   whose IPv4 address the logon uses (else the adapter's)\n"
                 "  --agent ADDRESS  where solicitations go (else the stored setting, by\n"
                 "                   default the broadcast address)\n"
                 "  --seconds N      stay registered N seconds, then log off (else until Ctrl-C)\n"
                 "  --realm REALM    the realm after the IMSI in the identity (default none)\n"
                 "Each event is printed as one line. Exit status 0 when connected and\n"
                 "disconnected cleanly, 1 otherwise (the reason on standard error).\n");
    return kExitUsage;
}

// Returns the failing status, so a caller can print the reason and return or record the status in
// one expression.
int fail(const std::string& text) {
    std::fprintf(stderr, "w36xlogon: %s\n", text.c_str());
    return kExitFailed;
}

std::optional<std::array<uint8_t, 6>> parseMac(std::string_view text) {
    std::array<uint8_t, 6> mac{};
    unsigned parts[6];
    char end;
    // The %c at the end is there to fail: a count of 7 would mean that something follows the sixth
    // part, so exactly 6 means the text ended with it.
    if (text.size() != 17 ||
        std::sscanf(std::string(text).c_str(), "%2x:%2x:%2x:%2x:%2x:%2x%c", &parts[0], &parts[1],
                    &parts[2], &parts[3], &parts[4], &parts[5], &end) != 6)
        return std::nullopt;
    for (size_t i = 0; i < mac.size(); ++i) {
        // %2x also takes a sign or skips a blank, so "aa:bb:cc:dd:ee:+f" has 17 characters and
        // scans as six parts. Looking at both characters of each part refuses it; part i starts at
        // 3 * i, so the last pair is at 15 and 16.
        if (!std::isxdigit(static_cast<unsigned char>(text[3 * i])) ||
            !std::isxdigit(static_cast<unsigned char>(text[3 * i + 1])))
            return std::nullopt;
        mac[i] = static_cast<uint8_t>(parts[i]);
    }
    return mac;
}

// Four decimal parts of 0 to 255, as the settings' address text is read.
bool isDottedAddress(const std::string& text) {
    unsigned parts[4];
    char end;
    // As in parseMac, the %c catches a tail: in "1.2.3.1234" the last %3u takes 123 and %c takes
    // the 4, which makes 5 conversions. The character check refuses the blanks and signs that %u
    // would accept.
    if (std::sscanf(text.c_str(), "%3u.%3u.%3u.%3u%c", &parts[0], &parts[1], &parts[2], &parts[3],
                    &end) != 4 ||
        text.find_first_not_of("0123456789.") != std::string::npos)
        return false;
    return std::all_of(parts, parts + 4, [](unsigned part) { return part <= 255; });
}

std::optional<unsigned long> parseSeconds(const char* text) {
    char* end = nullptr;
    // strtoul reports overflow through errno but does not clear it on success, so an old error has
    // to be cleared first.
    errno = 0;
    const unsigned long value = std::strtoul(text, &end, 10);
    // end == text means there were no digits, and *end means something follows them. The minus is
    // tested because strtoul accepts it and wraps the value around. 0 is valid and logs off as
    // soon as the logon is connected.
    if (errno || end == text || *end || text[0] == '-' || value > kMostSeconds)
        return std::nullopt;
    return value;
}

// The options, or none after the usage or the reason was printed (exit status in status).
std::optional<Options> parseOptions(int argc, char** argv, int& status) {
    Options options;
    // Stands for an unknown option or a missing value; a malformed value replaces it with the
    // status of fail. It means nothing to the caller when options are returned.
    status = kExitUsage;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Options that take a value are checked for one here, so the ++i in the branches below
        // cannot step past the last argument. That ++i also keeps the loop from reading the value
        // as an option.
        const bool valued =
            arg == "--mac" || arg == "--agent" || arg == "--seconds" || arg == "--realm";
        if (valued && i + 1 == argc) {
            usage();
            return std::nullopt;
        }
        if (arg == "--adapter") {
            options.adapter = true;
        } else if (arg == "--pin-stdin") {
            options.pinFromStandardInput = true;
        } else if (arg == "--mac") {
            if (!(options.mac = parseMac(argv[++i]))) {
                status = fail("--mac takes a hardware address, as aa:bb:cc:dd:ee:ff");
                return std::nullopt;
            }
        } else if (arg == "--agent") {
            options.agent = argv[++i];
            if (!isDottedAddress(options.agent)) {
                status = fail("--agent takes a dotted IPv4 address");
                return std::nullopt;
            }
        } else if (arg == "--seconds") {
            if (!(options.seconds = parseSeconds(argv[++i]))) {
                status = fail("--seconds takes 0 to " + std::to_string(kMostSeconds));
                return std::nullopt;
            }
        } else if (arg == "--realm") {
            options.realm = argv[++i];
        } else {
            usage();
            return std::nullopt;
        }
    }
    return options;
}

struct EventName {
    uint32_t code;
    const char* name;
    bool valued;  // the value means something and is printed
};

constexpr EventName kEventNames[] = {
    {AUTHEV_AGENT_FOUND, "AUTHEV_AGENT_FOUND", false},
    {AUTHEV_AUTH_STARTED, "AUTHEV_AUTH_STARTED", false},
    {AUTHEV_CONNECTED, "AUTHEV_CONNECTED", false},
    {AUTHEV_DISCONNECTING, "AUTHEV_DISCONNECTING", false},
    {AUTHEV_DISCONNECTED, "AUTHEV_DISCONNECTED", false},
    {AUTHEV_CANCELLED, "AUTHEV_CANCELLED", false},
    {AUTHEV_FAILED, "AUTHEV_FAILED", true},
    {AUTHEV_PROGRESS, "AUTHEV_PROGRESS", true},
    {AUTHEV_REAUTH_QUERY, "AUTHEV_REAUTH_QUERY", false},
    {AUTHEV_EXPIRED, "AUTHEV_EXPIRED", false},
    {AUTHEV_NO_AGENT, "AUTHEV_NO_AGENT", false},
    {AUTHEV_NO_VERSION, "AUTHEV_NO_VERSION", false},
    {AUTHEV_ADDRESS_CHANGED, "AUTHEV_ADDRESS_CHANGED", false},
};

void printEvent(uint32_t code, uint32_t value) {
    for (const EventName& event : kEventNames) {
        if (event.code != code)
            continue;
        if (event.valued)
            std::printf("%s %u\n", event.name, value);
        else
            std::printf("%s\n", event.name);
        // Output to a pipe or a file is buffered in blocks; flushing lets a program that reads the
        // events see each one as it comes.
        std::fflush(stdout);
        return;
    }
    // A code that is not in the table is still shown, by its number and always with its value.
    std::printf("event %u %u\n", code, value);
    std::fflush(stdout);
}

std::string failureReason(uint32_t value, const w36xsim::PinOutcomes& pins) {
    switch (value) {
        case AUTHFAIL_AUTH:
            return "the network's challenge did not verify, or the agent refused without a "
                   "number";
        case AUTHFAIL_SIM: {
            const auto pin = pins.Last();
            // An outcome may also hold message texts alone, or a PIN dialog that went well. None
            // of the three flags is set then, and the card is named as the cause instead of the
            // PIN.
            if (pin && (pin->notGiven || pin->refused || pin->unblockAsked))
                return "the SIM was not unlocked: " + w36xsim::PinRefusal(*pin);
            return "the SIM did not answer (no card, or an error of the card)";
        }
        case AUTHFAIL_NO_ANSWER:
            return "the agent did not answer";
        default:
            // Any value without a case of its own is passed on as the agent's failure number.
            return "the agent refused the logon with failure " + std::to_string(value);
    }
}

// The logon's course, driven by the events.
class Logon {
  public:
    // Keeps references only, so the control, the options and the outcomes must outlive the object.
    Logon(CAuthenticationControl& control, const Options& options, const w36xsim::PinOutcomes& pins)
        : control_(control), options_(options), pins_(pins) {}

    // Runs until the logon ends; the exit status.
    int Run(HWND window) {
        using Clock = std::chrono::steady_clock;
        const auto agentDeadline = Clock::now() + std::chrono::seconds(kAgentWaitSeconds);
        while (!result_) {
            MSG message;
            while (!result_ &&
                   PeekMessageA(&message, window, WM_AUTH_EVENT, WM_AUTH_EVENT, PM_REMOVE))
                OnEvent(uint32_t(message.wParam), uint32_t(message.lParam));
            if (result_)
                break;
            if (phase_ == Phase::Finding && Clock::now() >= agentDeadline)
                return fail("no agent answered within " + std::to_string(kAgentWaitSeconds) +
                            " seconds");
            if (interrupted)
                OnInterrupt();
            if (phase_ == Phase::Connected && stayUntil_ && Clock::now() >= *stayUntil_)
                logOffDue_ = true;
            // The engine logs off only from a registration in force, never in the middle of
            // a re-authentication: the logoff waits for it to end.
            if (phase_ == Phase::Connected && logOffDue_ && !reauthenticating_)
                LogOff();
            Sleep(kLookEveryMs);
        }
        return *result_;
    }

  private:
    // The phases go forward only: AUTHEV_AGENT_FOUND leads to LoggingOn, AUTHEV_CONNECTED to
    // Connected and LogOff to LoggingOff. There is no way back, so a logon that has to start over
    // ends the run.
    enum class Phase { Finding, LoggingOn, Connected, LoggingOff };

    void OnEvent(uint32_t code, uint32_t value) {
        printEvent(code, value);
        switch (code) {
            case AUTHEV_AGENT_FOUND:
                if (phase_ == Phase::Finding) {
                    phase_ = Phase::LoggingOn;
                    control_.Connect();
                }
                break;
            case AUTHEV_CONNECTED:
                reauthenticating_ = false;
                if (phase_ == Phase::LoggingOn) {
                    phase_ = Phase::Connected;
                    if (options_.seconds)
                        stayUntil_ = std::chrono::steady_clock::now() +
                                     std::chrono::seconds(*options_.seconds);
                }
                break;
            case AUTHEV_REAUTH_QUERY:
                if (phase_ == Phase::LoggingOff) {
                    // The logoff came while the question was on its way, and the engine,
                    // asking, let it pass: no new authentication, then the logoff again.
                    control_.ConfirmReauthentication(false);
                    control_.Disconnect();
                } else {
                    reauthenticating_ = phase_ == Phase::Connected;
                    control_.ConfirmReauthentication(true);
                }
                break;
            case AUTHEV_FAILED:
                OnFailed(value);
                break;
            case AUTHEV_NO_VERSION:
                reauthenticating_ = false;
                // In a re-authentication the registration in force stays.
                if (phase_ != Phase::Connected)
                    End(fail("the agent offers no SIM version this client supports"));
                break;
            case AUTHEV_DISCONNECTED:
                End(phase_ == Phase::LoggingOff && !lapsed_
                        ? 0
                        : fail(lapsed_ ? "the registration lapsed before the agent confirmed "
                                         "the logoff"
                                       : "disconnected without a logoff"));
                break;
            case AUTHEV_EXPIRED:
                lapsed_ = true;
                if (phase_ != Phase::LoggingOff)
                    End(fail("the registration lapsed"));
                break;
            case AUTHEV_ADDRESS_CHANGED:
                End(fail("the local address changed; the logon started over"));
                break;
            case AUTHEV_NO_AGENT:
                End(fail(lapsed_ ? "the registration lapsed" : "no agent is known"));
                break;
            case AUTHEV_CANCELLED:
                End(fail("interrupted before the logon completed"));
                break;
            default:
                break;
        }
    }

    void OnFailed(uint32_t value) {
        if (phase_ == Phase::LoggingOff && value == AUTHFAIL_NO_ANSWER) {
            // The stay-connected question: a person who logs off does not stay.
            control_.StayConnected(false);
            End(fail("the agent did not answer the logoff"));
            return;
        }
        const std::string reason = failureReason(value, pins_);
        reauthenticating_ = false;
        if (phase_ == Phase::Connected) {
            // A re-authentication failed; the registration in force stays.
            std::fprintf(stderr, "w36xlogon: the re-authentication failed: %s\n", reason.c_str());
            return;
        }
        End(fail(reason));
    }

    void OnInterrupt() {
        interrupted = 0;
        switch (phase_) {
            case Phase::Finding:
                End(fail("interrupted before an agent answered"));
                break;
            case Phase::LoggingOn:
                if (!cancelled_) {
                    cancelled_ = true;
                    control_.Cancel();  // ends with AUTHEV_CANCELLED
                } else {
                    End(fail("interrupted before the logon completed"));
                }
                break;
            case Phase::Connected:
                if (logOffDue_)
                    End(fail("interrupted while re-authenticating"));
                logOffDue_ = true;
                break;
            case Phase::LoggingOff:
                End(fail("interrupted while logging off"));
                break;
        }
    }

    void LogOff() {
        // From here on AUTHEV_DISCONNECTED counts as the answer to the logoff, and the stay
        // deadline can no longer call LogOff again.
        phase_ = Phase::LoggingOff;
        control_.Disconnect();
    }

    // Records the status without leaving; Run returns it when it next tests result_.
    void End(int status) { result_ = status; }

    CAuthenticationControl& control_;
    const Options& options_;
    const w36xsim::PinOutcomes& pins_;
    Phase phase_ = Phase::Finding;
    std::optional<std::chrono::steady_clock::time_point> stayUntil_;
    bool cancelled_ = false;
    bool lapsed_ = false;
    bool reauthenticating_ = false;  // the question was answered yes; the new logon runs
    bool logOffDue_ = false;         // the stay is over or Ctrl-C came
    // Empty while the logon runs. Since 0 is itself a result, a plain int could not also say that
    // there is none yet.
    std::optional<int> result_;
};

// The window has no WS_VISIBLE and is never shown; it gives the control a handle to send events
// to. Run takes WM_AUTH_EVENT from the queue itself, without dispatching it, so the window
// procedure needs only the default handling.
HWND makeEventWindow() {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = [](HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        return DefWindowProcA(window, message, wparam, lparam);
    };
    windowClass.lpszClassName = "W36xLogonEvents";
    RegisterClassA(&windowClass);
    return CreateWindowExA(0, "W36xLogonEvents", "w36xlogon", WS_POPUP, 0, 0, 10, 10, nullptr,
                           nullptr, nullptr, nullptr);
}

// The card address the local address finder looks for: --mac, else the adapter's by CommG.
bool chooseCardAddress(const Options& options) {
    // The refresh comes first, so that an address given with --mac replaces the adapter's; the
    // other way round the refresh could undo the choice.
    if (std::getenv("W36X_DEVICE"))
        CommG.refresh();
    if (options.mac)
        std::memcpy(CommG.CardAddress, options.mac->data(), sizeof CommG.CardAddress);
    // An address of zero bytes only counts as none, even when --mac gave it.
    return std::any_of(std::begin(CommG.CardAddress), std::end(CommG.CardAddress),
                       [](uint8_t b) { return b != 0; });
}

}  // namespace

// Options, card address, signal handlers, SIM factory and window are set up in that order before
// the control is made, so wrong arguments or a missing address return while there is no window or
// control to take down.
int main(int argc, char** argv) {
    int status;
    const std::optional<Options> options = parseOptions(argc, argv, status);
    if (!options)
        return status;
    if (options->adapter) {
        if (!std::getenv("W36X_DEVICE"))
            return fail("--adapter needs the lab's device socket in W36X_DEVICE");
        // Done before the control exists, so the mapping stands before a job looks for a reader.
        w32::SetLibraryMapping("winscard.dll", "");  // no PC/SC: chipcard takes the adapter
    }
    if (!chooseCardAddress(*options))
        return fail(
            "no card address: name the interface with --mac, or reach the adapter "
            "through W36X_DEVICE");
    // Until here Ctrl-C ends the process at once; from here on it only sets the flag, which Run
    // looks at on each pass of its loop.
    std::signal(SIGINT, [](int) { interrupted = 1; });
    std::signal(SIGTERM, [](int) { interrupted = 1; });

    // Declared outside the control's block because the factory keeps a reference to it, which the
    // SIM jobs write through and failureReason reads from.
    w36xsim::PinOutcomes pins(options->pinFromStandardInput);
    UseSimAccess(w36xsim::AnsweredSimAccess(pins));
    HWND window = makeEventWindow();
    int result;
    {
        // The block ends the control's life before the SIM factory is taken away and before its
        // event window is destroyed.
        CAuthenticationControl control;
        control.Initialize(window, true, options->realm.c_str());
        if (!options->agent.empty()) {
            // Replaced in the loaded set only: Initialize reads the set again.
            if (TDBASE* settings = pTDBMan->GetTDBase("Protocol Settings")) {
                settings->SetStr("AUTHPROTOCOL/SOLICIT_ADDRESS", options->agent.c_str());
                control.Initialize(window, true, options->realm.c_str());
            }
        }
        control.Activate();
        result = Logon(control, *options, pins).Run(window);
        // Reached after every result of Run, so a timeout or a failed logon stops the control just
        // as a clean logoff does.
        control.Deactivate();
    }
    // Drops the factory while pins, which it refers to, is still alive.
    UseSimAccess(nullptr);
    DestroyWindow(window);
    return result;
}
