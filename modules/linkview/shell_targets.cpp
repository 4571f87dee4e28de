/*
 * Holds a text against host name or dotted IPv4 rules before pasting it into a URL or a share
 * path. Both builders return nullopt on a refusal, so a caller must test the result before opening
 * it.
 */
#include "modules/linkview/shell_targets.h"

#include <arpa/inet.h>

#include <cctype>
#include <cstdio>

namespace linkview {

namespace {

constexpr size_t kHostNameMost = 253;
constexpr size_t kLabelMost = 63;

bool LabelCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-';
}

}  // namespace

bool IsHostName(const std::string& text) {
    if (text.empty() || text.size() > kHostNameMost)
        return false;
    size_t start = 0;
    // The <= gives a text ending in a dot one more turn: for "a." start reaches 2, the label is
    // empty and the name is refused.
    while (start <= text.size()) {
        size_t end = text.find('.', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string label = text.substr(start, end - start);
        if (label.empty() || label.size() > kLabelMost || label.front() == '-' ||
            label.back() == '-')
            return false;
        for (char c : label)
            if (!LabelCharacter(c))
                return false;
        start = end + 1;
    }
    return true;
}

bool IsIpv4Address(const std::string& text) {
    in_addr address{};
    return inet_pton(AF_INET, text.c_str(), &address) == 1;
}

std::optional<std::string> AccessPointPage(const std::string& address) {
    if (!IsIpv4Address(address) && !IsHostName(address))
        return std::nullopt;
    // The longest name makes 7 + 253 + 10 = 270 characters, so the buffer holds it with its null.
    char url[300];
    std::snprintf(url, sizeof url, "http://%s/index.htm", address.c_str());
    return url;
}

std::optional<std::string> StationShares(const std::string& name) {
    if (!IsHostName(name))
        return std::nullopt;
    return "\\\\" + name;
}

}  // namespace linkview
