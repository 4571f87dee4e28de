// kranlab's options of the SIM and the logon: which card is in the adapter's reader, whether
// it sits in a private pcscd instead, and how the agent answers.
#pragma once

#include <optional>
#include <string>

#include "lab/lab_logon.h"

namespace lab {

struct LogonOptions {
    std::string sim;  // the card file; empty: the lab's own SIM, written to its folder
    bool pcsc = false;
    AgentChoice agent;
};

// Takes the option at argv[i] (and its value) when it is one of these: true when taken, false
// when not one of them; error set when it is one but its value is wrong.
bool TakeLogonOption(int argc, char** argv, int& i, LogonOptions& options, std::string& error);

// The options' lines of the usage.
extern const char* const kLogonUsage;

}  // namespace lab
