/*
 * Makes the token from 16 kernel random bytes, two digits a byte, and compares a given one without
 * stopping at the first difference.
 */
#include "outside/wlconsole/web/web_token.h"

#include <sys/random.h>

#include <array>
#include <cstdint>

namespace wlconsole::web {

std::optional<std::string> NewToken() {
    std::array<uint8_t, 16> bytes{};
    if (getrandom(bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
        return std::nullopt;
    constexpr char kDigits[] = "0123456789abcdef";
    std::string token;
    for (uint8_t b : bytes) {
        token += kDigits[b >> 4];
        token += kDigits[b & 15];
    }
    return token;
}

bool SameToken(std::string_view given, std::string_view token) {
    if (given.size() != token.size() || token.empty())
        return false;
    // An XOR is 0 only for equal bytes and OR keeps each bit once set, so one difference anywhere
    // leaves this nonzero.
    unsigned char differ = 0;
    for (size_t i = 0; i < token.size(); ++i)
        differ |= static_cast<unsigned char>(given[i] ^ token[i]);
    return differ == 0;
}

}  // namespace wlconsole::web
