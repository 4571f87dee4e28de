#include "outside/wlconsole/web/tree_json.h"

#include <cstdio>

namespace wlconsole::web {
namespace {

void Box(std::string& out, const char* name, const ViewBox& b) {
    out += ",\"";
    out += name;
    out += "\":[" + std::to_string(b.x) + "," + std::to_string(b.y) + "," +
           std::to_string(b.width) + "," + std::to_string(b.height) + "]";
}

void Flag(std::string& out, const char* name, bool value) {
    if (value) {
        out += ",\"";
        out += name;
        out += "\":true";
    }
}

void Texts(std::string& out, const std::vector<std::string>& texts) {
    out += "[";
    for (size_t i = 0; i < texts.size(); ++i)
        out += (i ? "," : "") + JsonString(texts[i]);
    out += "]";
}

void Number(std::string& out, const char* name, long value) {
    out += ",\"";
    out += name;
    out += "\":" + std::to_string(value);
}

void Node(std::string& out, const ViewNode& n) {
    out += "{\"handle\":" + std::to_string(n.handle) + ",\"kind\":" + JsonString(n.kind);
    Box(out, "box", n.box);
    Box(out, "client", n.client);
    if (n.kind == "password")
        Number(out, "length", static_cast<long>(n.secretLength));
    else if (!n.text.empty())
        out += ",\"text\":" + JsonString(n.text);
    Flag(out, "caption", n.caption);
    Flag(out, "disabled", !n.enabled);
    Flag(out, "focused", n.focused);
    Flag(out, "default", n.defaultButton);
    Flag(out, "multiline", n.multiline);
    if (!n.align.empty())
        out += ",\"align\":" + JsonString(n.align);
    if (n.check >= 0)
        Number(out, "check", n.check);
    if (!n.items.empty()) {
        out += ",\"items\":";
        Texts(out, n.items);
    }
    if (!n.columns.empty()) {
        out += ",\"columns\":[";
        for (size_t i = 0; i < n.columns.size(); ++i) {
            out += (i ? ",[" : "[") + JsonString(n.columns[i].heading) + "," +
                   std::to_string(n.columns[i].width) + "]";
        }
        out += "]";
    }
    if (!n.cells.empty()) {
        out += ",\"rows\":[";
        for (size_t i = 0; i < n.cells.size(); ++i) {
            if (i)
                out += ",";
            Texts(out, n.cells[i]);
        }
        out += "]";
    }
    if (!n.itemBoxes.empty()) {
        out += ",\"itemBoxes\":[";
        for (size_t i = 0; i < n.itemBoxes.size(); ++i) {
            const ViewBox& b = n.itemBoxes[i];
            out += (i ? ",[" : "[") + std::to_string(b.x) + "," + std::to_string(b.y) + "," +
                   std::to_string(b.width) + "," + std::to_string(b.height) + "]";
        }
        out += "]";
    }
    if (n.selection >= 0)
        Number(out, "selection", n.selection);
    if (n.position >= 0)
        Number(out, "position", n.position);
    if (!n.values.empty()) {
        out += ",\"values\":[";
        for (size_t i = 0; i < n.values.size(); ++i)
            out += (i ? "," : "") + std::to_string(n.values[i]);
        out += "]";
    }
    if (!n.picture.empty())
        out += ",\"picture\":" + JsonString(n.picture);
    if (!n.children.empty()) {
        out += ",\"children\":[";
        for (size_t i = 0; i < n.children.size(); ++i) {
            if (i)
                out += ",";
            Node(out, n.children[i]);
        }
        out += "]";
    }
    out += "}";
}

}  // namespace

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    out += escaped;
                } else {
                    // '<' too stays literal: the page reads this as data, never as markup.
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

std::string WindowsJson(const std::vector<ViewNode>& windows) {
    std::string out = "[";
    for (size_t i = 0; i < windows.size(); ++i) {
        if (i)
            out += ",";
        Node(out, windows[i]);
    }
    return out + "]";
}

std::string UpdateJson(uint64_t revision, int64_t changedMs, std::string_view windowsJson) {
    std::string out = "{\"revision\":" + std::to_string(revision) +
                      ",\"changed\":" + std::to_string(changedMs) + ",\"windows\":";
    out += windowsJson;
    return out + "}";
}

}  // namespace wlconsole::web
