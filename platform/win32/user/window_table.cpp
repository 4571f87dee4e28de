/*
 * Keeps the process's classes and window records in one static table behind one recursive lock,
 * and works out ancestry, screen geometry and visibility from them. A handle is only a number
 * looked up in a map, so one that has gone finds nothing. Lookups return shared pointers, which
 * keep a record alive after its removal, though its fields are still guarded by the lock. Messages
 * go the other way: the procedure or parent is copied out under the lock and called after that
 * guard has ended.
 */
#include "platform/win32/user/window_table.h"

#include <strings.h>

#include <atomic>

#include <algorithm>
#include <cstring>

#include "platform/win32/kernel/last_error.h"
#include "platform/win32/user/controls/control_classes.h"
#include "platform/win32/user/dialog_state.h"

namespace w32::user {
namespace {

struct Table {
    std::map<uintptr_t, WindowPtr> windows;
    // Handles start above the desktop's 0x10010 and step by 2, so the first window is 0x10020 and
    // the second 0x10022. Removal does not give a number back.
    uintptr_t next = 0x10020;
    std::vector<std::shared_ptr<const WindowClass>> classes;
    HWND desktop = nullptr;
};

Table& Windows() {
    static Table table;
    return table;
}

// The caller holds the lock. This class record stays out of the class list and lives through the
// desktop's own pointer to it.
void MakeDesktop(Table& t) {
    auto desktop = std::make_shared<Window>();
    auto cls = std::make_shared<WindowClass>();
    cls->name = "#32769";
    cls->procedure = DefWindowProcA;
    cls->global = true;
    // A class background may be a system colour index plus one in place of a brush; the one keeps
    // index 0 apart from a null brush.
    cls->background = reinterpret_cast<HBRUSH>(COLOR_BACKGROUND + 1);
    desktop->window_class = cls;
    desktop->style = WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN;
    desktop->rect = {0, 0, kScreenWidth, kScreenHeight};
    desktop->procedure = DefWindowProcA;
    desktop->handle = reinterpret_cast<HWND>(uintptr_t(0x10010));
    t.desktop = desktop->handle;
    t.windows.emplace(uintptr_t(0x10010), desktop);
}

}  // namespace

// Recursive because the functions here lock again while a caller holds it. An inner guard's end
// therefore does not free the lock for other threads.
std::recursive_mutex& Lock() {
    static std::recursive_mutex lock;
    return lock;
}

HWND Desktop() {
    Guard guard(Lock());
    Table& t = Windows();
    if (!t.desktop)
        MakeDesktop(t);
    return t.desktop;
}

WindowPtr Find(HWND window) {
    Guard guard(Lock());
    Desktop();
    auto& w = Windows().windows;
    auto found = w.find(reinterpret_cast<uintptr_t>(window));
    return found == w.end() ? nullptr : found->second;
}

// Gives the record its handle, but does not link it into the parent's children; that is left to
// the caller.
HWND AddWindow(WindowPtr window) {
    Guard guard(Lock());
    Desktop();
    Table& t = Windows();
    uintptr_t number = t.next;
    t.next += 2;
    window->handle = reinterpret_cast<HWND>(number);
    t.windows.emplace(number, std::move(window));
    return reinterpret_cast<HWND>(number);
}

void RemoveWindow(HWND window) {
    // Declared before the guard, so it is destroyed after it: if this was the last reference, the
    // record's dialog and control state are torn down once this guard has let go.
    WindowPtr gone;
    Guard guard(Lock());
    auto& w = Windows().windows;
    auto found = w.find(reinterpret_cast<uintptr_t>(window));
    if (found == w.end())
        return;
    gone = std::move(found->second);
    w.erase(found);
}

std::optional<std::vector<HWND>> VisibleChildren(HWND window) {
    Guard guard(Lock());
    WindowPtr w = Find(window);
    if (!w || !(w->style & WS_VISIBLE))
        return std::nullopt;
    // A reversed copy, so the caller can walk it without the lock: children A, B, C come out as C,
    // B, A.
    return std::vector<HWND>(w->children.rbegin(), w->children.rend());
}

std::vector<WindowPtr> AllWindows() {
    Guard guard(Lock());
    Desktop();
    std::vector<WindowPtr> out;
    for (auto& [number, w] : Windows().windows)
        out.push_back(w);
    return out;
}

size_t LiveWindowCount() {
    Guard guard(Lock());
    Desktop();
    return Windows().windows.size() - 1;
}

// A window is not its own descendant. Every window whose parent chain reaches the desktop counts
// as the desktop's descendant, and a broken chain ends as false.
bool IsDescendant(HWND ancestor, HWND window) {
    for (WindowPtr w = Find(window); w && w->parent; w = Find(w->parent)) {
        if (w->parent == ancestor)
            return true;
    }
    return false;
}

// The desktop has no parent and so answers with itself; an unknown handle gives nullptr.
HWND TopLevelOf(HWND window) {
    HWND desktop = Desktop();
    for (WindowPtr w = Find(window); w; w = Find(w->parent)) {
        if (!w->parent || w->parent == desktop)
            return w->handle;
    }
    return nullptr;
}

// The frame widths of the classic look: caption 18 pixels, dialog frame 3, sizing frame 4,
// border 1, client edge 2, static edge 1.
RECT NonClientInsets(DWORD style, DWORD ex_style) {
    int edge = 0;
    if (ex_style & WS_EX_DLGMODALFRAME || (style & WS_DLGFRAME) || (style & WS_THICKFRAME))
        edge = (style & WS_THICKFRAME) ? 4 : 3;
    else if (style & WS_BORDER)
        edge = 1;
    if (ex_style & WS_EX_DLGMODALFRAME && (style & WS_BORDER) && !(style & WS_DLGFRAME))
        edge = 3;
    if (ex_style & WS_EX_CLIENTEDGE)
        edge += 2;
    if (ex_style & WS_EX_STATICEDGE)
        edge += 1;
    // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME, and both must be set, hence the
    // comparison. With WS_THICKFRAME and WS_EX_CLIENTEDGE as well, the sides are 4 + 2 = 6 and the
    // top is 6 plus the caption.
    int caption = (style & WS_CAPTION) == WS_CAPTION ? GetSystemMetrics(SM_CYCAPTION) : 0;
    return {edge, edge + caption, edge, edge};
}

// Climbs to the top-level window by turns with ClientRectOnScreen. A child at (10,10) in a
// top-level window at (100,50) with edge 3 and caption 18 has its parent's client origin at
// (103,71), so it lands at (113,81).
RECT ScreenRect(const Window& w) {
    RECT r = w.rect;
    HWND desktop = Desktop();
    if (w.parent && w.parent != desktop) {
        if (WindowPtr p = Find(w.parent)) {
            RECT pc = ClientRectOnScreen(*p);
            OffsetRect(&r, pc.left, pc.top);
        }
    }
    return r;
}

RECT ClientRectOnScreen(const Window& w) {
    RECT r = ScreenRect(w);
    RECT inset = NonClientInsets(w.style, w.ex_style);
    r = {r.left + inset.left, r.top + inset.top, r.right - inset.right, r.bottom - inset.bottom};
    // A window smaller than its frame gets an empty client area, not a negative one: 5 wide with
    // edge 3 gives left 3 and right 2, and right is raised to 3.
    if (r.right < r.left)
        r.right = r.left;
    if (r.bottom < r.top)
        r.bottom = r.top;
    return r;
}

bool ReallyVisible(HWND window) {
    HWND desktop = Desktop();
    for (WindowPtr w = Find(window); w && w->handle != desktop; w = Find(w->parent)) {
        if (!(w->style & WS_VISIBLE))
            return false;
    }
    // The loop also ends at once for an unknown handle, so this last lookup tells a missing window
    // from a visible one.
    return Find(window) != nullptr;
}

// Only the window's own style counts here; a disabled parent does not change the answer.
bool ReallyEnabled(HWND window) {
    WindowPtr w = Find(window);
    return w && !(w->style & WS_DISABLED);
}

// The module's own class wins over a global one of the same name, and among globals the last
// registered wins, whatever the instance asked for.
std::shared_ptr<const WindowClass> FindClass(std::string_view name, HINSTANCE instance) {
    RegisterSystemClasses();
    Guard guard(Lock());
    std::shared_ptr<const WindowClass> global;
    for (auto& c : Windows().classes) {
        // The lengths are compared first because a string_view need not end in a zero, and a bare
        // prefix must not match.
        if (c->name.size() != name.size() ||
            strncasecmp(c->name.c_str(), name.data(), name.size()) != 0)
            continue;
        if (c->instance == instance && !c->global)
            return c;
        if (c->global)
            global = c;
    }
    return global;
}

void RegisterSystemClass(WindowClass window_class) {
    Guard guard(Lock());
    window_class.global = true;
    Windows().classes.push_back(std::make_shared<WindowClass>(std::move(window_class)));
}

LRESULT CallProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    WNDPROC procedure;
    {
        // This scope ends before the call, since a procedure may send messages or destroy its
        // window. A caller that holds the lock itself still holds it during the call.
        Guard guard(Lock());
        WindowPtr w = Find(window);
        if (!w)
            return 0;
        procedure = w->procedure;
    }
    return procedure ? procedure(window, message, wparam, lparam) : 0;
}

void NotifyParent(HWND control, WORD code) {
    HWND parent;
    WORD id;
    {
        Guard guard(Lock());
        WindowPtr w = Find(control);
        if (!w || !(w->style & WS_CHILD))
            return;
        parent = w->parent;
        id = WORD(w->id);
    }
    // Identifier 5 with code 1 arrives as 0x00010005. The parent may destroy the control while
    // handling this, so look the record up again afterwards.
    SendMessageA(parent, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(control));
}

namespace {
std::atomic<size_t> beeps{0};
}

void CountBeep() {
    ++beeps;
}

LRESULT CopyTextOut(const std::string& text, WPARAM size, LPARAM out) {
    if (!out || size == 0)
        return 0;
    // One byte is kept for the terminator: "hello" with size 4 becomes "hel" and returns 3.
    size_t n = std::min(text.size(), size_t(size) - 1);
    memcpy(reinterpret_cast<char*>(out), text.data(), n);
    reinterpret_cast<char*>(out)[n] = 0;
    return LRESULT(n);
}

// WM_CTLCOLORMSGBOX to WM_CTLCOLORSTATIC, the scroll bar's among them.
bool IsControlColorMessage(UINT message) {
    return message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC;
}
size_t Beeps() {
    return beeps;
}

}  // namespace w32::user

using namespace w32::user;

ATOM RegisterClassExA(const WNDCLASSEXA* c) {
    if (!c || !c->lpszClassName || IS_INTRESOURCE(c->lpszClassName) || !c->lpfnWndProc ||
        c->cbWndExtra < 0)
        return 0;
    Guard guard(Lock());
    bool global = c->style & CS_GLOBALCLASS;
    for (auto& existing : Windows().classes) {
        // Name, instance and scope together make a duplicate, so two modules can each have a class
        // of the same name. Names are compared without regard to case.
        if (strcasecmp(existing->name.c_str(), c->lpszClassName) == 0 &&
            existing->instance == c->hInstance && existing->global == global) {
            SetLastError(ERROR_CLASS_ALREADY_EXISTS);
            return 0;
        }
    }
    auto cls = std::make_shared<WindowClass>();
    cls->name = c->lpszClassName;
    cls->style = c->style;
    cls->procedure = c->lpfnWndProc;
    cls->window_extra = c->cbWndExtra;
    cls->instance = c->hInstance;
    cls->icon = c->hIcon;
    cls->background = c->hbrBackground;
    cls->global = global;
    Windows().classes.push_back(cls);
    return ATOM(0xC000 + Windows().classes.size());
}

ATOM RegisterClassA(const WNDCLASSA* c) {
    if (!c)
        return 0;
    WNDCLASSEXA ex{sizeof(WNDCLASSEXA), c->style,        c->lpfnWndProc,   c->cbClsExtra,
                   c->cbWndExtra,       c->hInstance,    c->hIcon,         c->hCursor,
                   c->hbrBackground,    c->lpszMenuName, c->lpszClassName, nullptr};
    return RegisterClassExA(&ex);
}

// A class still in use by a window is not removed.
BOOL UnregisterClassA(LPCSTR name, HINSTANCE module) {
    if (!name || IS_INTRESOURCE(name))
        return FALSE;
    Guard guard(Lock());
    auto& classes = Windows().classes;
    for (auto it = classes.begin(); it != classes.end(); ++it) {
        if (strcasecmp((*it)->name.c_str(), name) != 0 || (*it)->instance != module)
            continue;
        for (auto& [number, w] : Windows().windows) {
            // Compares the record itself, not its name, so windows of another module's class with
            // the same name do not block the removal.
            if (w->window_class == *it) {
                SetLastError(ERROR_CLASS_HAS_WINDOWS);
                return FALSE;
            }
        }
        classes.erase(it);
        return TRUE;
    }
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
}

BOOL GetClassInfoA(HINSTANCE module, LPCSTR name, WNDCLASSA* out) {
    if (!name || !out)
        return FALSE;
    // The name handed back is the caller's own pointer. Class extra bytes, cursor and menu are not
    // stored at registration, so they read as zero or null.
    auto c = FindClass(name, module);
    if (!c)
        return FALSE;
    *out =
        WNDCLASSA{c->style,      c->procedure, 0,   c->window_extra, c->instance, c->icon, nullptr,
                  c->background, nullptr,      name};
    return TRUE;
}

int GetClassNameA(HWND window, LPSTR name, int size) {
    WindowPtr w = Find(window);
    if (!w || !name || size <= 0)
        return 0;
    // Cuts the name to fit with its terminator: "Button" with size 4 gives "But" and returns 3.
    int n = std::min<int>(size - 1, int(w->window_class->name.size()));
    memcpy(name, w->window_class->name.data(), n);
    name[n] = 0;
    return n;
}
