// The views as the page reads them: one JSON object per update with its revision, the time
// the change was seen, and the shown top-level windows, lowest first.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "outside/wlconsole/web/view_node.h"

namespace wlconsole::web {

// The windows alone (what is compared to tell whether anything changed).
std::string WindowsJson(const std::vector<ViewNode>& windows);
// One update: {"revision":N,"changed":MS,"windows":...} with the windows' JSON as given.
std::string UpdateJson(uint64_t revision, int64_t changedMs, std::string_view windowsJson);
// A JSON string literal of UTF-8 text.
std::string JsonString(std::string_view text);

}  // namespace wlconsole::web
