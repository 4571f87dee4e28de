// Reads the shown windows as the page draws them, on the thread that runs the console's
// windows: each window's kind from its class and style, its place, its state, the rows and
// tabs where they sit, the graphs' values, and the pictures of what draws itself.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "outside/wlconsole/web/view_node.h"

namespace wlconsole::web {

// The shown top-level windows, lowest first. Every picture a view names is put in pictures
// by its key (the hash of its PNG bytes).
std::vector<ViewNode> ReadViews(std::map<std::string, std::string>& pictures);

// The 16 hexadecimal digits that name a picture's bytes.
std::string PictureKeyOf(const std::string& png);

}  // namespace wlconsole::web
