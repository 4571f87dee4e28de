#include "modules/probeview/ip_list_rule.h"

namespace probeview {

// Left to right with the running octet and the dots of the current address: a digit grows
// the octet (at most 255); a dot or a space must follow a digit; a space ends an address
// that has exactly three dots.
bool IsAddressList(const char* text) {
    int octet = 0;
    int dots = 0;
    bool afterDigit = false;
    for (const char* c = text; *c; ++c) {
        if (*c >= '0' && *c <= '9') {
            octet = octet * 10 + (*c - '0');
            if (octet > 255)
                return false;
            afterDigit = true;
        } else if (*c == '.') {
            if (!afterDigit || ++dots > 3)
                return false;
            octet = 0;
            afterDigit = false;
        } else if (*c == ' ') {
            if (!afterDigit || dots != 3)
                return false;
            octet = dots = 0;
            afterDigit = false;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace probeview
