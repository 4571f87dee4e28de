// Why a PIN dialog ended without a verified PIN, as the tools tell a person.
#pragma once

#include <cstdint>
#include <string>

#include "simlogon/tools/pin_dialog_answerer.h"

namespace w36xsim {

std::string Tries(uint32_t count);
std::string PinRefusal(const PinOutcome& pin);

}  // namespace w36xsim
