// A window as the page shows it: what kind of HTML element it becomes, where it sits in its
// parent, and what it shows. A password field carries its length only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wlconsole::web {

struct ViewBox {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const ViewBox&) const = default;
};

struct ViewColumn {
    std::string heading;  // UTF-8
    int width = 0;
    bool operator==(const ViewColumn&) const = default;
};

struct ViewNode {
    uint32_t handle = 0;
    // window, pane, button, check, radio, group, text, edit, password, combo, list, table,
    // tabs, progress, graph or picture: each drawn by the page as its own element
    std::string kind;
    std::string text;         // UTF-8; empty for a password field
    size_t secretLength = 0;  // password fields: how many characters, shown as dots
    ViewBox box;              // from the parent's top left corner (top-level: the screen's)
    ViewBox client;           // the client area, from the window's top left corner
    bool caption = false;     // top-level windows with a title bar
    bool enabled = true;
    bool focused = false;
    bool defaultButton = false;
    bool multiline = false;
    std::string align;  // texts: "left", "center", "right"
    int check = -1;
    std::vector<std::string> items;
    std::vector<ViewBox> itemBoxes;   // list box and table rows and tabs, from the window's corner
    std::vector<ViewColumn> columns;  // tables: their headings, left to right
    std::vector<std::vector<std::string>> cells;  // tables: each row's texts, one per column
    int selection = -1;
    int position = -1;        // progress bars, 0 to 100
    std::vector<int> values;  // graphs: oldest first
    std::string picture;      // the key of the window's picture, when it shows as one
    std::vector<ViewNode> children;
};

}  // namespace wlconsole::web
