// Where the web console listens, and which requests may drive it: only loopback addresses
// are served, a request's Host must name the bound address (or "localhost" for it) with the
// bound port, and its Origin, when present, must be that same origin.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace wlconsole::web {

struct WebAddress {
    std::string host = "127.0.0.1";  // a loopback address or "localhost"
    uint16_t port = 0;               // 0: a free port, chosen when the server binds
};

// "ADDRESS:PORT", ":PORT", "ADDRESS" or "" ("[::1]:PORT" for IPv6); nothing, with the reason,
// for anything else or an address that is not loopback.
std::optional<WebAddress> ParseWebAddress(std::string_view text, std::string& error);

// The address as a URL's authority ("127.0.0.1:8036", "[::1]:8036").
std::string Authority(const WebAddress& bound);

// Whether a request's Host header names the server bound at that address and port.
bool HostAllowed(std::string_view host, const WebAddress& bound);
// Whether a request's Origin header (empty when absent) is the server's own origin.
bool OriginAllowed(std::string_view origin, const WebAddress& bound);

}  // namespace wlconsole::web
