/*
 * Turns text into a checked loopback address, and decides whether a request's Host and Origin
 * headers name that address. The parser starts from the defaults of WebAddress, replaces the parts
 * the text gives, and puts the reason in error when it refuses. The header checks build on each
 * other: an Origin loses its scheme and is then judged as a Host, whose port is cut off before its
 * name is compared.
 */
#include "outside/wlconsole/web/web_address.h"

#include <arpa/inet.h>

#include <charconv>

namespace wlconsole::web {
namespace {

bool IsLoopback(const std::string& host) {
    if (host == "localhost")
        return true;
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

bool IsIpv6(const std::string& host) {
    return host.find(':') != std::string::npos;
}

// The host names a request may use for the bound address.
bool NamesBound(std::string_view name, const WebAddress& bound) {
    if (name == "localhost")
        return true;
    if (IsIpv6(bound.host))
        return name == "[" + bound.host + "]";
    return name == bound.host;
}

}  // namespace

std::optional<WebAddress> ParseWebAddress(std::string_view text, std::string& error) {
    WebAddress address;
    std::string_view host = text;
    std::string_view port;
    if (!text.empty() && text.front() == '[') {
        const size_t close = text.find(']');
        if (close == std::string_view::npos) {
            error = "an IPv6 address needs its closing ]";
            return std::nullopt;
        }
        host = text.substr(1, close - 1);
        std::string_view rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') {
                error = "a port follows the address after a colon";
                return std::nullopt;
            }
            port = rest.substr(1);
        }
    } else if (const size_t colon = text.rfind(':'); colon != std::string_view::npos) {
        // Without brackets "::1:80" could be an address alone or one with a port, so a second
        // colon is refused.
        if (text.find(':') != colon) {
            error = "an IPv6 address is written in brackets: [::1]:PORT";
            return std::nullopt;
        }
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    if (!host.empty())
        address.host = std::string(host);
    if (!IsLoopback(address.host)) {
        error = "the console is served on loopback addresses only, not '" + address.host + "'";
        return std::nullopt;
    }
    if (!port.empty() || (text.size() && text.back() == ':')) {
        unsigned value = 0;
        auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
        if (ec != std::errc{} || end != port.data() + port.size() || value > 65535) {
            error = "the port is a number from 0 to 65535";
            return std::nullopt;
        }
        address.port = static_cast<uint16_t>(value);
    }
    return address;
}

std::string Authority(const WebAddress& bound) {
    const std::string host = IsIpv6(bound.host) ? "[" + bound.host + "]" : bound.host;
    return host + ":" + std::to_string(bound.port);
}

bool HostAllowed(std::string_view host, const WebAddress& bound) {
    const std::string port = ":" + std::to_string(bound.port);
    // The size test comes first: it keeps the subtraction from wrapping and refuses a bare
    // ":8036".
    if (host.size() <= port.size() || host.substr(host.size() - port.size()) != port)
        return false;
    return NamesBound(host.substr(0, host.size() - port.size()), bound);
}

bool OriginAllowed(std::string_view origin, const WebAddress& bound) {
    constexpr std::string_view kScheme = "http://";
    if (origin.empty())
        return true;
    return origin.substr(0, kScheme.size()) == kScheme &&
           HostAllowed(origin.substr(kScheme.size()), bound);
}

}  // namespace wlconsole::web
