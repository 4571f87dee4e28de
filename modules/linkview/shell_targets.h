// What the pages hand the shell, built only from texts that are what they claim to be: an
// access point's address that is an IPv4 address or a host name, a station's name that is a
// host name. Anything else (a scheme, a path, quotes, blanks, shell syntax, an over-long text)
// gives nothing, and nothing is opened.
#pragma once

#include <optional>
#include <string>

namespace linkview {

// A host name as RFC 1123 has it: labels of letters, digits and inner hyphens, 1 to 63
// characters each, 253 in all.
bool IsHostName(const std::string& text);
bool IsIpv4Address(const std::string& text);

// "http://<address>/index.htm" for the access point's web page.
std::optional<std::string> AccessPointPage(const std::string& address);
// "\\<name>", the station's shared folders (the shell opens it as smb://<name>/).
std::optional<std::string> StationShares(const std::string& name);

}  // namespace linkview
