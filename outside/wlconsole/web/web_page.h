// The page, its script and its style, compiled in from page/ (the build writes
// web_page.cpp from them).
#pragma once

#include <string_view>

namespace wlconsole::web {

// The page names its script and style with the token; the server writes it for "TOKEN".
extern const std::string_view kConsoleHtml;
extern const std::string_view kConsoleScript;
extern const std::string_view kConsoleStyle;

}  // namespace wlconsole::web
