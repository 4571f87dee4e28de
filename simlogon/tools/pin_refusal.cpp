/*
 * Turns a PinOutcome into one phrase for a person; notGiven is tested first, because asked is set
 * then too.
 */
#include "simlogon/tools/pin_refusal.h"

namespace w36xsim {

std::string Tries(uint32_t count) {
    return std::to_string(count) + (count == 1 ? " try left" : " tries left");
}

std::string PinRefusal(const PinOutcome& pin) {
    if (pin.notGiven)
        return "no PIN was given (a PIN is 4 to 8 digits); the card was not asked";
    if (pin.refused && pin.triesLeft)
        return "wrong PIN: " + Tries(*pin.triesLeft);
    if (pin.refused)
        return "wrong PIN";
    // If asked is set, a PIN was entered before the unblock dialog came; otherwise the unblock
    // dialog came first.
    if (pin.unblockAsked)
        return std::string(pin.asked ? "wrong PIN: 0 tries left; " : "") +
               "the PIN is blocked and needs the PUK, which this tool does not ask for";
    return "the PIN was not given";
}

}  // namespace w36xsim
