/*
 * Runs the programs of a SIM logon as child processes and follows the logon by the lines they
 * print. start() launches the agent and, when asked, the private pcscd; each poll() relays their
 * output and launches w36xlogon once the agent has said it listens and the card can be reached.
 * The lines of w36xlogon drive the state, the last event and the reason that status() and
 * outcome() report. end() is called repeatedly: it interrupts w36xlogon, lets it finish over the
 * still running agent, and only then ends the others.
 */
#include "lab/lab_logon.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

namespace lab {
namespace {

using Clock = std::chrono::steady_clock;

// w36xlogon's logoff: the deregistration and its retries over the lab's path, then its end
// (a sanitizer build's leak check at exit takes seconds on a busy machine).
constexpr auto kLogoffWait = std::chrono::seconds(30);
// The agent and the daemon end at once when asked.
constexpr auto kEndWait = std::chrono::seconds(3);
// The least time between the starts of two pcsc_scan runs, so that one which ends at once is not
// restarted in every poll().
constexpr auto kSurveyInterval = std::chrono::milliseconds(300);

// What each event of w36xlogon tells of the logon's state.
const struct {
    const char* event;
    const char* state;
} kStates[] = {
    {"AUTHEV_AGENT_FOUND", "agent found"},
    {"AUTHEV_AUTH_STARTED", "authenticating"},
    {"AUTHEV_CONNECTED", "connected"},
    {"AUTHEV_REAUTH_QUERY", "re-authenticating"},
    {"AUTHEV_DISCONNECTING", "logging off"},
    {"AUTHEV_DISCONNECTED", "disconnected"},
    {"AUTHEV_FAILED", "failed"},
    {"AUTHEV_EXPIRED", "registration lapsed"},
    {"AUTHEV_CANCELLED", "cancelled"},
    {"AUTHEV_NO_AGENT", "no agent"},
};

constexpr const char kToolPrefix[] = "w36xlogon: ";
// What simagent says once its socket is bound; a solicitation before it would go unheard.
constexpr const char kAgentListening[] = "simagent: listening on ";

// Waits at most kEndWait, asking every 10 ms; it returns without a word when the program is still
// running then.
void waitEnded(ChildProcess& program) {
    const auto until = Clock::now() + kEndWait;
    while (!program.exitStatus() && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

std::string pcscdSocket(const LogonSetup& setup) {
    return setup.pcscdFolder + "/run/pcscd.comm";
}

}  // namespace

std::unique_ptr<LabLogon> LabLogon::start(const LogonSetup& setup, const LabNames& names,
                                          std::string& error) {
    // The setup is copied but names is kept by reference, so the LabNames must outlive the logon.
    std::unique_ptr<LabLogon> logon(new LabLogon(setup, names));
    std::vector<std::string> agent = {
        "ip", "netns", "exec", names.wireNamespace(), setup.simagent, "--card", setup.cardFile};
    const AgentChoice& choice = setup.agent;
    if (choice.rejectText)
        agent.insert(agent.end(), {"--reject", "challenge", *choice.rejectText});
    if (choice.lifetime)
        agent.insert(agent.end(), {"--grant", std::to_string(*choice.lifetime)});
    if (choice.reauthFirst)
        agent.insert(agent.end(), {"--reauth", std::to_string(choice.reauthFirst)});
    if (choice.resync)
        agent.push_back("--resync");
    if (!(logon->agent_ = ChildProcess::start(agent, {}, error)))
        return nullptr;
    if (setup.pcsc) {
        logon->pcscd_ = ChildProcess::start({"/bin/bash", setup.pcscdScript, "--cards",
                                             setup.cardProgram, setup.pcscdFolder, setup.cardFile},
                                            {}, error);
        if (!logon->pcscd_)
            return nullptr;
        std::printf("pcscd     a private pcscd with the SIM in its reader, in %s\n",
                    setup.pcscdFolder.c_str());
        logon->state_ = "waiting for the SIM in the private pcscd";
    }
    return logon;
}

// The daemon is up when its socket is there and pcsc_scan lists a card in a reader.
bool LabLogon::readerReady() {
    if (!setup_.pcsc)
        return true;
    // A survey started by an earlier call is read here without blocking: a card seen ends the
    // wait, a scan still running means ask again later, and one that ended without a card makes
    // room for the next.
    if (survey_) {
        bool card = false;
        for (const std::string& line : survey_->lines())
            card = card || line.find("Card inserted") != std::string::npos;
        if (card)
            return true;
        if (!survey_->exitStatus())
            return false;
        survey_.reset();
    }
    if (Clock::now() < nextSurvey_ || !std::filesystem::exists(pcscdSocket(setup_)))
        return false;
    // Starting a scan never answers true by itself; its lines are looked at in a later call.
    nextSurvey_ = Clock::now() + kSurveyInterval;
    std::string error;
    survey_ = ChildProcess::start({"pcsc_scan", "-c", "-t", "1"},
                                  {{"PCSCLITE_CSOCK_NAME", pcscdSocket(setup_)}}, error);
    return false;
}

void LabLogon::startLogon() {
    survey_.reset();
    std::vector<std::string> argv = {
        "ip", "netns", "exec", names_.adapterNamespace(1), setup_.w36xlogon, "--pin-stdin"};
    ChildProcess::Environment environment = {{"W36X_REGISTRY", setup_.registry}};
    // Without pcscd the SIM is reached through the adapter, which w36xlogon is told by an argument
    // instead of a socket in its environment.
    if (setup_.pcsc)
        environment.emplace_back("PCSCLITE_CSOCK_NAME", pcscdSocket(setup_));
    else
        argv.push_back("--adapter");
    std::string error;
    logon_ = ChildProcess::start(argv, environment, error);
    if (!logon_) {
        state_ = "failed: " + error;
        std::printf("logon     %s\n", error.c_str());
        return;
    }
    state_ = "finding the agent";
    // Read by w36xlogon only when the card asks for its PIN.
    logon_->giveInput(setup_.pin + "\n");
    std::printf("logon     w36xlogon %s in %s, pid %d\n",
                setup_.pcsc ? "(SIM in pcscd)" : "--adapter", names_.adapterNamespace(1).c_str(),
                logon_->pid());
}

void LabLogon::show(const char* tag, ChildProcess& program) {
    for (const std::string& line : program.lines()) {
        std::printf("%-9s %s\n", tag, line.c_str());
        // Lines are interpreted by the process they came from, so text of the agent or the daemon
        // cannot change the logon's state.
        if (&program == logon_.get())
            follow(line);
        if (&program == agent_.get() && line.rfind(kAgentListening, 0) == 0)
            agentListening_ = true;
    }
}

void LabLogon::follow(const std::string& line) {
    if (line.rfind(kToolPrefix, 0) == 0) {
        // The size counts the terminating null, hence the 1 taken off: what is kept starts right
        // after the prefix. A later line replaces the reason.
        reason_ = line.substr(sizeof kToolPrefix - 1);
        return;
    }
    if (line.rfind("AUTHEV_", 0) != 0)
        return;
    // An event that kStates does not list is still counted and shown as the last one, but leaves
    // the state as it was.
    ++events_;
    lastEvent_ = line;
    for (const auto& s : kStates) {
        // The event's name must be the whole first word: "AUTHEV_FAILED" followed by a space and
        // details matches, a longer name that merely begins with it does not.
        if (line.rfind(s.event, 0) == 0 &&
            (line.size() == std::strlen(s.event) || line[std::strlen(s.event)] == ' ')) {
            state_ = s.state;
            // Stays set after a disconnect, so that outcome() can tell a lost connection from one
            // that never came about.
            connectedOnce_ = connectedOnce_ || state_ == std::string("connected");
        }
    }
}

void LabLogon::poll() {
    show("agent", *agent_);
    if (pcscd_)
        show("pcscd", *pcscd_);
    // The test of endingSince_ keeps the poll() inside end() from starting a logon while the lab
    // is closing.
    if (!logon_ && !endingSince_ && agentListening_ && readerReady())
        startLogon();
    if (!logon_ || logonStatus_)
        return;
    show("logon", *logon_);
    if (const auto status = logon_->exitStatus()) {
        // Lines printed between the first reading and the exit are fetched here, before the state
        // is set, so that a last reason is known and a late event does not overwrite the final
        // state.
        show("logon", *logon_);
        logonStatus_ = status;
        state_ = *status == 0
                     ? "logged off"
                     : "ended: " +
                           (reason_.empty() ? "exit status " + std::to_string(*status) : reason_);
        std::printf("logon     w36xlogon ended with exit status %d\n", *status);
    }
}

std::string LabLogon::status() const {
    return state_ + (lastEvent_.empty()
                         ? ""
                         : " (" + std::to_string(events_) + " events, last " + lastEvent_ + ")");
}

bool LabLogon::end() {
    // Only the first call sends SIGINT and starts the clock; later calls measure kLogoffWait from
    // that moment.
    if (!endingSince_) {
        endingSince_ = Clock::now();
        if (logon_)
            logon_->signal(SIGINT);
    }
    poll();
    // A logon that was never started, or has already ended, skips the wait and goes straight to
    // stopping the agent and the daemon.
    if (logon_ && !logonStatus_) {
        if (Clock::now() - *endingSince_ < kLogoffWait)
            return false;
        std::printf("logon     w36xlogon did not log off within %lld s; it is ended\n",
                    static_cast<long long>(kLogoffWait.count()));
        logon_->signal(SIGKILL);
        waitEnded(*logon_);
        // Takes the killed program's last lines and its exit status, which outcome() needs.
        poll();
    }
    for (ChildProcess* program : {agent_.get(), pcscd_.get()}) {
        if (!program)
            continue;
        program->signal(SIGTERM);
        waitEnded(*program);
    }
    show("agent", *agent_);
    if (pcscd_)
        show("pcscd", *pcscd_);
    // poll() and end() use agent_ without a test, so neither may be called once end() has answered
    // true.
    agent_.reset();
    pcscd_.reset();
    return true;
}

std::string LabLogon::outcome() const {
    if (!logon_)
        return "w36xlogon did not run";
    // An empty status does not compare equal to 0, so a w36xlogon whose exit was not seen falls
    // through to the failure text with -1.
    if (logonStatus_ == 0)
        return "connected, and logged off cleanly";
    return std::string(connectedOnce_ ? "connected, then " : "not connected: ") +
           (reason_.empty() ? "w36xlogon ended with " + std::to_string(logonStatus_.value_or(-1))
                            : reason_);
}

}  // namespace lab
