// The SIM logon in a lab with --tap: the operator's network agent (simagent) on LabNet's wired
// side, in the wire namespace on the wildcard address and port 1340, knowing the subscriber of
// the lab's card file; and w36xlogon in adapter 1's namespace, reaching the SIM in the
// adapter's reader through the lab's device socket (or, with --pcsc, in a private pcscd's
// reader), its PIN one line on its standard input. Both print into the lab's output, each
// line behind its program's tag; the lab's loop calls poll() between its rounds and, at its
// end, end() until it answers true: w36xlogon logs off over the lab's path before the agent
// and the daemon go.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lab/child_process.h"
#include "lab/lab_names.h"

namespace lab {

// How the agent answers; the options the lab passes on to simagent.
struct AgentChoice {
    std::optional<std::string> rejectText;  // the challenge is refused with this failure text
    std::optional<unsigned> lifetime;       // registrations are granted this many seconds
    unsigned reauthFirst = 0;               // the first refreshes demand a new authentication
    bool resync = false;                    // EAP Success comes with a resynchronisation
};

struct LogonSetup {
    std::string simagent, w36xlogon;  // the programs
    std::string cardFile;             // the SIM's, which the agent reads its subscriber from
    std::string pin;                  // what the SIM's owner types
    std::string registry;             // w36xlogon's registry database
    AgentChoice agent;
    // The SIM in a private pcscd's reader instead of the adapter's: the script, the card's
    // program and a folder for the daemon.
    bool pcsc = false;
    std::string pcscdScript, cardProgram, pcscdFolder;
};

class LabLogon {
  public:
    // Starts the agent (and the daemon); null with the reason.
    static std::unique_ptr<LabLogon> start(const LogonSetup& setup, const LabNames& names,
                                           std::string& error);

    // Passes on what the programs printed and starts w36xlogon once the agent listens and
    // its SIM can be reached.
    void poll();
    // One line of the state for the lab's status.
    std::string status() const;
    // Asks w36xlogon to log off (once), then the agent and the daemon to end once it did;
    // true when all have ended. A program that overstays its time is killed.
    bool end();
    // How the logon went, for the lab's closing lines.
    std::string outcome() const;

  private:
    LabLogon(LogonSetup setup, const LabNames& names) : setup_(std::move(setup)), names_(names) {}
    bool readerReady();
    void startLogon();
    void show(const char* tag, ChildProcess& program);
    void follow(const std::string& line);

    LogonSetup setup_;
    const LabNames& names_;
    std::unique_ptr<ChildProcess> agent_, pcscd_, survey_, logon_;
    std::string state_ = "starting";
    std::string lastEvent_;
    std::string reason_;  // w36xlogon's last line on why it failed
    unsigned events_ = 0;
    std::optional<int> logonStatus_;
    std::optional<std::chrono::steady_clock::time_point> endingSince_;
    std::chrono::steady_clock::time_point nextSurvey_{};
    bool connectedOnce_ = false;
    bool agentListening_ = false;
};

}  // namespace lab
