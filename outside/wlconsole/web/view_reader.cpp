#include "outside/wlconsole/web/view_reader.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>

#include "outside/uiparts/graph_control.h"
#include "platform/win32/user/window_tree.h"
#include "platform/win32/windows.h"

namespace wlconsole::web {
namespace {

bool IsClass(const w32::WindowNode& n, const char* name) {
    return strcasecmp(n.class_name.c_str(), name) == 0;
}

ViewBox BoxOf(const RECT& r, const RECT& origin) {
    return {int(r.left - origin.left), int(r.top - origin.top), int(r.right - r.left),
            int(r.bottom - r.top)};
}

const char* ButtonKind(DWORD style) {
    switch (style & BS_TYPEMASK) {
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
        case BS_3STATE:
        case BS_AUTO3STATE:
            return "check";
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON:
            return "radio";
        case BS_GROUPBOX:
            return "group";
        case BS_OWNERDRAW:
            return "picture";
        default:
            return "button";
    }
}

const char* StaticAlign(DWORD style) {
    switch (style & SS_TYPEMASK) {
        case SS_LEFT:
        case SS_SIMPLE:
        case SS_LEFTNOWORDWRAP:
            return "left";
        case SS_CENTER:
            return "center";
        case SS_RIGHT:
            return "right";
        default:
            return nullptr;  // icons, bitmaps, frames, owner drawn: a picture
    }
}

// The kind of element a window becomes. What draws itself (owner-drawn controls, pictures,
// list views other than the report view, windows of classes the page has no element for)
// shows as its picture.
std::string KindOf(const w32::WindowNode& n, bool topLevel) {
    if (topLevel)
        return "window";
    if (IsClass(n, WC_BUTTONA))
        return ButtonKind(n.style);
    if (IsClass(n, WC_STATICA))
        return StaticAlign(n.style) ? "text" : "picture";
    if (IsClass(n, WC_EDITA))
        return (n.style & ES_PASSWORD) || SendMessageA(n.handle, EM_GETPASSWORDCHAR, 0, 0)
                   ? "password"
                   : "edit";
    if (IsClass(n, WC_COMBOBOXA))
        return "combo";
    if (IsClass(n, WC_LISTBOXA))
        return (n.style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) ? "picture" : "list";
    if (IsClass(n, WC_LISTVIEWA))
        return (n.style & LVS_REPORT) ? "table" : "picture";
    if (IsClass(n, WC_TABCONTROLA))
        return "tabs";
    if (IsClass(n, PROGRESS_CLASSA))
        return "progress";
    if (IsClass(n, kGraphClassName))
        return "graph";
    return n.children.empty() ? "picture" : "pane";
}

ViewBox ClientOf(HWND window, const RECT& windowRect) {
    RECT client{};
    GetClientRect(window, &client);
    POINT corner{0, 0};
    ClientToScreen(window, &corner);
    return {int(corner.x - windowRect.left), int(corner.y - windowRect.top), int(client.right),
            int(client.bottom)};
}

bool ItemRect(const ViewNode& v, HWND window, size_t i, RECT& r) {
    if (v.kind == "list")
        return SendMessageA(window, LB_GETITEMRECT, i, reinterpret_cast<LPARAM>(&r)) != LB_ERR;
    if (v.kind == "table") {
        r.left = LVIR_BOUNDS;
        return SendMessageA(window, LVM_GETITEMRECT, i, reinterpret_cast<LPARAM>(&r));
    }
    return SendMessageA(window, TCM_GETITEMRECT, i, reinterpret_cast<LPARAM>(&r));
}

// Where each row and tab sits, from the window's top left corner.
void ReadItemBoxes(const w32::WindowNode& n, ViewNode& v) {
    const bool tabs = v.kind == "tabs";
    if (!tabs && v.kind != "list" && v.kind != "table")
        return;
    for (size_t i = 0; i < n.items.size(); ++i) {
        RECT r{};
        if (!ItemRect(v, n.handle, i, r))
            r = {};
        // Rows are placed in the client area; tabs in the window (which is all client).
        OffsetRect(&r, v.client.x, v.client.y);
        v.itemBoxes.push_back(
            {int(r.left), int(r.top), int(r.right - r.left), int(r.bottom - r.top)});
    }
}

// A report view's headings and every row's texts, through the list view's messages.
void ReadTable(const w32::WindowNode& n, ViewNode& v) {
    char text[256];
    for (WPARAM c = 0;; ++c) {
        text[0] = 0;
        LVCOLUMNA column{LVCF_TEXT | LVCF_WIDTH, 0, 0, text, sizeof text, 0};
        if (!SendMessageA(n.handle, LVM_GETCOLUMNA, c, reinterpret_cast<LPARAM>(&column)))
            break;
        v.columns.push_back({w32::WindowTextUtf8(text), column.cx});
    }
    for (size_t row = 0; row < n.items.size(); ++row) {
        std::vector<std::string>& texts = v.cells.emplace_back();
        for (size_t c = 0; c < std::max<size_t>(1, v.columns.size()); ++c) {
            text[0] = 0;
            LVITEMA item{LVIF_TEXT, int(row), int(c), 0, 0, text, sizeof text, 0, 0};
            SendMessageA(n.handle, LVM_GETITEMTEXTA, row, reinterpret_cast<LPARAM>(&item));
            texts.push_back(w32::WindowTextUtf8(text));
        }
    }
}

ViewNode Read(const w32::WindowNode& n, const RECT& origin, bool topLevel,
              std::map<std::string, std::string>& pictures) {
    ViewNode v;
    v.handle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(n.handle));
    v.kind = KindOf(n, topLevel);
    v.box = BoxOf(n.rect, origin);
    v.client = ClientOf(n.handle, n.rect);
    v.enabled = n.enabled;
    v.focused = n.focused;
    v.check = n.check;
    v.selection = n.selection;
    v.position = n.position;
    if (v.kind == "password")
        v.secretLength = n.text.size();
    else
        v.text = w32::WindowTextUtf8(n.text);
    if (topLevel)
        v.caption = (n.style & WS_CAPTION) == WS_CAPTION;
    if (v.kind == "button")
        v.defaultButton = (n.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
    if (v.kind == "edit")
        v.multiline = n.style & ES_MULTILINE;
    if (v.kind == "text")
        v.align = StaticAlign(n.style);
    if (v.kind == "list" || v.kind == "combo" || v.kind == "tabs") {
        for (const std::string& item : n.items)
            v.items.push_back(w32::WindowTextUtf8(item));
    }
    if (v.kind == "table")
        ReadTable(n, v);
    ReadItemBoxes(n, v);
    if (v.kind == "graph") {
        for (int age = kGraphValues - 1; age >= 0; --age)
            v.values.push_back(int(SendMessageA(n.handle, GRAPH_GETVALUE, WPARAM(age), 0)));
    }
    if (v.kind == "picture") {
        std::string png = w32::WindowPicturePng(n.handle);
        if (!png.empty()) {
            v.picture = PictureKeyOf(png);
            pictures.emplace(v.picture, std::move(png));
        }
    }
    if (v.kind == "picture")
        return v;  // its children, if any, are in its picture
    // The window system keeps its children topmost first; the page draws the last on top.
    for (auto child = n.children.rbegin(); child != n.children.rend(); ++child) {
        if (child->visible)
            v.children.push_back(Read(*child, n.rect, false, pictures));
    }
    return v;
}

// Owned windows (dialogs, message boxes) above their owners, as a person sees them; otherwise
// the order given, lowest first.
void Stack(HWND owner, const std::vector<HWND>& windows, std::vector<HWND>& stacked) {
    for (HWND w : windows) {
        if (GetWindow(w, GW_OWNER) == owner) {
            stacked.push_back(w);
            Stack(w, windows, stacked);
        }
    }
}

std::vector<HWND> StackedAboveOwners(const std::vector<HWND>& lowestFirst) {
    std::vector<HWND> stacked;
    for (HWND w : lowestFirst) {
        HWND owner = GetWindow(w, GW_OWNER);
        if (!owner ||
            std::find(lowestFirst.begin(), lowestFirst.end(), owner) == lowestFirst.end()) {
            stacked.push_back(w);
            Stack(w, lowestFirst, stacked);
        }
    }
    return stacked;
}

}  // namespace

std::string PictureKeyOf(const std::string& png) {
    uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (unsigned char c : png) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char key[17];
    std::snprintf(key, sizeof key, "%016llx", static_cast<unsigned long long>(hash));
    return key;
}

std::vector<ViewNode> ReadViews(std::map<std::string, std::string>& pictures) {
    std::vector<HWND> tops = w32::TopLevelWindows();
    std::reverse(tops.begin(), tops.end());
    std::vector<ViewNode> views;
    const RECT screen{0, 0, 0, 0};
    for (HWND top : StackedAboveOwners(tops)) {
        if (!IsWindowVisible(top))
            continue;
        const w32::WindowNode tree = w32::ReadWindowTree(top);
        views.push_back(Read(tree, screen, true, pictures));
    }
    return views;
}

}  // namespace wlconsole::web
