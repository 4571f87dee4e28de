/*
 * Converts between the text form of a network name or key and its raw bytes. Reading trims the
 * text, lets its first character choose between the quoted and the hexadecimal parser, and copies
 * the bytes out only once parsing and the length check have succeeded. Writing builds the whole
 * text in a string first, so a result that does not fit leaves the caller's buffer untouched.
 */
#include "outside/corekit/ssid_text.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "interface/hex_digit.h"

namespace {

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool isSeparator(char c) {
    return c == ':' || c == '-' || c == ' ';
}

std::optional<std::vector<unsigned char>> parseQuoted(std::string_view text) {
    // The size test refuses a lone quote, which would otherwise count as both the opening and the
    // closing one. Two quotes with nothing between them give zero bytes, which is a success.
    if (text.size() < 2 || text.back() != '"')
        return std::nullopt;
    const std::string_view inner = text.substr(1, text.size() - 2);
    return std::vector<unsigned char>(inner.begin(), inner.end());
}

// Pairs of digits; a separator is allowed only between two pairs.
std::optional<std::vector<unsigned char>> parseHex(std::string_view text) {
    std::vector<unsigned char> bytes;
    size_t at = 0;
    while (at < text.size()) {
        // Skips at most one separator, so in "0A::1B" the second colon is read as a digit and
        // refused.
        if (!bytes.empty() && isSeparator(text[at]))
            ++at;
        // Refuses an odd digit count and a trailing separator: "0A:" arrives here with at = 3 and
        // size 3.
        if (at + 1 >= text.size())
            return std::nullopt;
        const int high = HexDigit(text[at]);
        const int low = HexDigit(text[at + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.push_back(static_cast<unsigned char>(high << 4 | low));
        at += 2;
    }
    return bytes;
}

bool printable(const unsigned char* bytes, int length) {
    for (int i = 0; i < length; ++i) {
        if (bytes[i] < 0x20 || bytes[i] > 0x7E)
            return false;
    }
    return true;
}

std::string hexText(const unsigned char* bytes, int length, const char* separator) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    for (int i = 0; i < length; ++i) {
        if (i > 0)
            text += separator;
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

}  // namespace

int ConvertStringToSsid(const char* text, unsigned char* ssid, int* length) {
    if (!text || !ssid || !length)
        return 0;
    const std::string_view form = trimmed(text);
    const auto bytes = !form.empty() && form.front() == '"' ? parseQuoted(form) : parseHex(form);
    if (!bytes || bytes->size() > SsidMaxBytes)
        return 0;
    std::copy(bytes->begin(), bytes->end(), ssid);
    *length = static_cast<int>(bytes->size());
    return 1;
}

int ConvertSsidToString(const unsigned char* ssid, int length, char* text, int size, int form) {
    // A null ssid is accepted with length 0, which gives "" in the hexadecimal forms and a pair of
    // quotes in the readable one.
    if ((!ssid && length > 0) || !text || length < 0 || length > SsidMaxBytes)
        return 0;
    std::string result;
    switch (form) {
        case SsidFormHex:
            result = hexText(ssid, length, "");
            break;
        case SsidFormHexColons:
            result = hexText(ssid, length, ":");
            break;
        case SsidFormReadable:
            result = printable(ssid, length) ? '"' + std::string(ssid, ssid + length) + '"'
                                             : hexText(ssid, length, ":");
            break;
        default:
            return 0;
    }
    // A size of zero or less must be caught before the cast, which would turn a negative one into
    // a huge room. Equality is refused because of the terminator: 0A:1B:2C has 8 characters and
    // needs size 9.
    if (size <= 0 || result.size() >= static_cast<size_t>(size))
        return 0;
    std::memcpy(text, result.c_str(), result.size() + 1);
    return 1;
}
