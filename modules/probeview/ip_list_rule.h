// The rule for a list of IPv4 addresses in a profile: addresses of digits and dots, separated
// by single spaces; the last one may be incomplete, and the empty text is a valid list.
#pragma once

namespace probeview {

bool IsAddressList(const char* text);

}  // namespace probeview
