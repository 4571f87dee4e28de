// The console's secret: a random token every request must carry, compared in constant time.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace wlconsole::web {

// 32 hexadecimal digits from the kernel's random source; nothing when it gives none.
std::optional<std::string> NewToken();
// Whether the two are equal, in a time that depends only on their lengths.
bool SameToken(std::string_view given, std::string_view token);

}  // namespace wlconsole::web
