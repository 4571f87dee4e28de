// Creating and destroying windows; their position, visibility, state, text and data.
#include <strings.h>
#include <unistd.h>
#include <algorithm>
#include <cstring>

#include "platform/win32/gdi/fonts.h"
#include "platform/win32/kernel/last_error.h"
#include "platform/win32/kernel/thread_id.h"
#include "platform/win32/user/dialog_state.h"
#include "platform/win32/user/input_queue.h"
#include "platform/win32/user/painting.h"
#include "platform/win32/user/thread_queue.h"
#include "platform/win32/user/window_table.h"

using namespace w32::user;

namespace {

// The dialog class can be named by this atom, an integer passed where a class name pointer would
// be. ClassFor turns it into the class "#32770".
constexpr uintptr_t kDialogAtom = 0x8002;

// An atom must be recognised before the name is used as a string, because it is a small number and
// not an address. Only the dialog atom resolves; a null name or another atom gives null, which
// CreateWindowExA reports as ERROR_CANNOT_FIND_WND_CLASS.
std::shared_ptr<const WindowClass> ClassFor(LPCSTR name, HINSTANCE instance) {
    if (!name)
        return nullptr;
    if (IS_INTRESOURCE(name))
        return reinterpret_cast<uintptr_t>(name) == kDialogAtom ? FindClass("#32770", nullptr)
                                                                : nullptr;
    return FindClass(name, instance);
}

// Takes the handle out of the parent's child list but leaves w.parent as it was, so the caller
// must then remove the window or give it a new parent. Callers hold the lock. If the parent is
// already gone there is nothing to do.
void Unlink(const Window& w) {
    if (WindowPtr parent = Find(w.parent))
        std::erase(parent->children, w.handle);
}

// Moves the client rectangle to the origin: one at (100, 50)-(300, 200) on the screen becomes (0,
// 0)-(200, 150).
RECT ClientSize(const Window& w) {
    RECT c = ClientRectOnScreen(w);
    return {0, 0, c.right - c.left, c.bottom - c.top};
}

// Reads the geometry under the lock and sends after releasing it, since a window procedure may
// call back into these functions or belong to another thread that needs the lock.
void SendSizeAndMove(HWND window) {
    RECT client, rect;
    {
        Guard guard(Lock());
        WindowPtr w = Find(window);
        if (!w)
            return;
        client = ClientSize(*w);
        rect = ClientRectOnScreen(*w);
        // A child's WM_MOVE is relative to its parent's client area, a top-level window's to the
        // screen. A child client area at (140, 90) in a parent whose client area starts at (100,
        // 50) reports (40, 40).
        if (WindowPtr p = Find(w->parent); p && p->handle != Desktop()) {
            RECT pc = ClientRectOnScreen(*p);
            OffsetRect(&rect, -pc.left, -pc.top);
        }
    }
    SendMessageA(window, WM_SIZE, 0, MAKELPARAM(WORD(client.right), WORD(client.bottom)));
    // Each coordinate keeps its low 16 bits, so a left edge of -5 travels as 65531 and the
    // receiver has to read it back as a signed 16-bit value.
    SendMessageA(window, WM_MOVE, 0, MAKELPARAM(WORD(rect.left), WORD(rect.top)));
}

// The parent first, then its children.
void SendDestroy(HWND window) {
    SendMessageA(window, WM_DESTROY, 0, 0);
    // The list is read after WM_DESTROY has run, so children which that handler destroyed itself
    // are not visited. It is a copy because the handlers called below can change the original.
    std::vector<HWND> children;
    {
        Guard guard(Lock());
        if (WindowPtr w = Find(window))
            children = w->children;
    }
    for (HWND child : children)
        SendDestroy(child);
}

// The children first, then the window: WM_NCDESTROY, and the record goes.
void FinishDestroy(HWND window, ThreadQueue& q) {
    // Taken afresh and not handed over from SendDestroy, because the WM_DESTROY handlers may have
    // changed the children in between.
    std::vector<HWND> children;
    {
        Guard guard(Lock());
        if (WindowPtr w = Find(window))
            children = w->children;
    }
    for (HWND child : children)
        FinishDestroy(child, q);
    {
        // The timers have the queue's own lock, which is held for the erase alone and released
        // before WM_NCDESTROY is sent.
        std::lock_guard guard(q.lock);
        std::erase_if(q.timers, [&](const Timer& t) { return t.window == window; });
    }
    SendMessageA(window, WM_NCDESTROY, 0, 0);
    Guard guard(Lock());
    WindowPtr w = Find(window);
    // The WM_NCDESTROY handler ran without the lock, so the record has to be looked up again and
    // may be gone.
    if (!w)
        return;
    // Focus and activation are only cleared here, with no message sent. DestroyWindow has already
    // sent WM_ACTIVATE if the window was in the foreground.
    if (q.focus == window)
        q.focus = nullptr;
    if (q.active == window)
        q.active = nullptr;
    ForgetSurface(window);
    // Unlinking comes before removal so that the parent's list does not keep a handle without a
    // record; several loops use Find on a listed child without checking the result.
    Unlink(*w);
    w->control.reset();
    w->dialog.reset();
    RemoveWindow(window);
}

// Goes by the parent and not by WS_CHILD. SetParent changes the parent but not the style, so this
// can differ from GetParent and IsChild, which go by the style.
bool IsTopLevel(const Window& w) {
    return w.parent == Desktop() || !w.parent;
}

// Where activation goes when window stops being active: its owner, else the first visible,
// enabled top-level window.
HWND NextActive(HWND leaving) {
    Guard guard(Lock());
    WindowPtr w = Find(leaving);
    if (w && w->owner && ReallyVisible(w->owner) && ReallyEnabled(w->owner))
        return w->owner;
    WindowPtr desktop = Find(Desktop());
    // The child list runs from topmost to bottom, so the first match is the highest candidate.
    // Windows inside the leaving one are passed over, as they go with it. Null means that nothing
    // can take the activation.
    for (HWND top : desktop->children) {
        if (top != leaving && ReallyVisible(top) && ReallyEnabled(top) &&
            !IsDescendant(leaving, top))
            return top;
    }
    return nullptr;
}

// The front of the list is the top of the z-order. With topmost windows T1 and T2 above A and B,
// raising B gives T1, T2, B, A; if B has WS_EX_TOPMOST it gives B, T1, T2, A. The caller must set
// or clear that bit first, since the place depends on it.
void MoveInZOrder(Window& w, HWND after) {
    WindowPtr parent = Find(w.parent);
    if (!parent)
        return;
    auto& siblings = parent->children;
    // Erased before the search, so the position is counted in a list without this window. Giving
    // the window itself as "after" therefore finds nothing and puts it at the front.
    std::erase(siblings, w.handle);
    if (after == HWND_BOTTOM) {
        siblings.push_back(w.handle);
        return;
    }
    // Topmost windows stay above the others.
    auto position = siblings.begin();
    if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
        if (!(w.ex_style & WS_EX_TOPMOST)) {
            while (position != siblings.end()) {
                WindowPtr s = Find(*position);
                if (!s || !(s->ex_style & WS_EX_TOPMOST))
                    break;
                ++position;
            }
        }
    } else {
        // The window goes directly below "after"; a handle that is not a sibling puts it at the
        // front.
        position = std::find(siblings.begin(), siblings.end(), after);
        position = position == siblings.end() ? siblings.begin() : position + 1;
    }
    siblings.insert(position, w.handle);
}

// The whole value must lie inside the extra bytes. With 8 of them, index 4 is good for a 4-byte
// read, but an 8-byte read would end at 12 and gives 0. The bytes are copied out because the index
// need not be aligned, and a LONG is sign-extended.
LONG_PTR ReadExtra(const Window& w, int index, size_t width) {
    if (index < 0 || size_t(index) + width > w.extra.size())
        return 0;
    if (width == sizeof(LONG)) {
        LONG v;
        memcpy(&v, w.extra.data() + index, sizeof v);
        return v;
    }
    LONG_PTR v;
    memcpy(&v, w.extra.data() + index, sizeof v);
    return v;
}

// The width matters for the extra bytes alone; the named fields take the full value in either
// case. Returns the previous value, so 0 can mean a refused call or a value that was 0. The
// desktop cannot be changed.
LONG_PTR SetLong(HWND window, int index, LONG_PTR value, size_t width) {
    Guard guard(Lock());
    WindowPtr w = Find(window);
    if (!w || window == Desktop())
        return 0;
    LONG_PTR previous = 0;
    switch (index) {
        case GWLP_WNDPROC:
            // The old procedure is handed back so that a replacement can pass messages on to it
            // through CallWindowProcA.
            previous = reinterpret_cast<LONG_PTR>(w->procedure);
            w->procedure = reinterpret_cast<WNDPROC>(value);
            return previous;
        case GWLP_USERDATA:
            previous = w->user_data;
            w->user_data = value;
            return previous;
        case GWLP_ID:
            previous = w->id;
            w->id = value;
            return previous;
        case GWL_STYLE:
            previous = LONG_PTR(w->style);
            // The whole style is replaced, WS_VISIBLE and WS_DISABLED included, without the
            // messages and focus changes that ShowWindow and EnableWindow bring.
            w->style = DWORD(value);
            MarkForPaint(window, true);
            return previous;
        case GWL_EXSTYLE:
            previous = LONG_PTR(w->ex_style);
            // Setting WS_EX_TOPMOST here does not move the window among its siblings; SetWindowPos
            // does both.
            w->ex_style = DWORD(value);
            return previous;
        case GWLP_HINSTANCE:
            previous = reinterpret_cast<LONG_PTR>(w->instance);
            w->instance = reinterpret_cast<HINSTANCE>(value);
            return previous;
        case GWLP_HWNDPARENT:
            previous = reinterpret_cast<LONG_PTR>(w->owner);
            // Only a top-level window takes a new owner here. The parent of a child is changed
            // with SetParent.
            if (IsTopLevel(*w))
                w->owner = reinterpret_cast<HWND>(value);
            return previous;
        default:
            if (index < 0 || size_t(index) + width > w->extra.size())
                return 0;
            previous = ReadExtra(*w, index, width);
            if (width == sizeof(LONG)) {
                // Narrowed first, so exactly four bytes are written and the extra bytes after them
                // stay as they are.
                LONG v = LONG(value);
                memcpy(w->extra.data() + index, &v, sizeof v);
            } else {
                memcpy(w->extra.data() + index, &value, sizeof value);
            }
            return previous;
    }
}

LONG_PTR GetLong(HWND window, int index, size_t width) {
    Guard guard(Lock());
    WindowPtr w = Find(window);
    if (!w)
        return 0;
    switch (index) {
        case GWLP_WNDPROC:
            return reinterpret_cast<LONG_PTR>(w->procedure);
        case GWLP_USERDATA:
            return w->user_data;
        case GWLP_ID:
            return w->id;
        case GWL_STYLE:
            return LONG_PTR(w->style);
        case GWL_EXSTYLE:
            return LONG_PTR(w->ex_style);
        case GWLP_HINSTANCE:
            return reinterpret_cast<LONG_PTR>(w->instance);
        case GWLP_HWNDPARENT:
            // The same index answers with the owner of a top-level window and with the parent of a
            // child.
            return reinterpret_cast<LONG_PTR>(IsTopLevel(*w) ? w->owner : w->parent);
        default:
            return ReadExtra(*w, index, width);
    }
}

}  // namespace

namespace w32::user {

// Removes the records directly and sends no messages, so no window procedure runs for them. The
// desktop stays, whichever thread it belongs to.
void DropThreadWindows(DWORD thread) {
    Guard guard(Lock());
    for (const WindowPtr& w : AllWindows()) {
        if (w->thread != thread || w->handle == Desktop())
            continue;
        ForgetSurface(w->handle);
        Unlink(*w);
        w->control.reset();
        w->dialog.reset();
        RemoveWindow(w->handle);
    }
}

}  // namespace w32::user

HWND CreateWindowExA(DWORD ex_style, LPCSTR class_name, LPCSTR title, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE module,
                     LPVOID param) {
    auto cls = ClassFor(class_name, module);
    if (!cls) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    auto queue = CurrentQueue();
    auto w = std::make_shared<Window>();
    {
        Guard guard(Lock());
        HWND desktop = Desktop();
        if (style & WS_CHILD) {
            // For a child the parent argument must be a live window and the menu argument carries
            // its identifier. Without WS_CHILD the same parent argument names the owner and may be
            // null.
            if (!Find(parent)) {
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                return nullptr;
            }
            w->parent = parent;
            w->id = reinterpret_cast<LONG_PTR>(menu);
        } else {
            if (parent && !Find(parent))
                return nullptr;
            w->parent = desktop;
            // An owner is always top-level: if a control is passed, the window that holds it
            // becomes the owner.
            w->owner = parent && parent != desktop ? TopLevelOf(parent) : nullptr;
        }
        // CW_USEDEFAULT in x sets both coordinates, and in width both sizes. This is settled
        // before the CREATESTRUCTA is filled, so the handlers see the real numbers.
        if (x == CW_USEDEFAULT) {
            x = 40;
            y = 40;
        }
        if (width == CW_USEDEFAULT) {
            width = 480;
            height = 360;
        }
        w->window_class = cls;
        w->thread = queue->thread;
        w->text = title && !IS_INTRESOURCE(title) ? title : "";
        // WS_VISIBLE is held back so that ShowWindow at the end finds a change to make and sends
        // WM_SHOWWINDOW. The CREATESTRUCTA still carries the style as requested.
        w->style = style & ~WS_VISIBLE;
        w->ex_style = ex_style;
        w->instance = module;
        // Negative sizes count as zero: x = 10 with width = -5 gives left = right = 10.
        w->rect = {x, y, x + std::max(0, width), y + std::max(0, height)};
        w->procedure = cls->procedure;
        w->extra.assign(size_t(cls->window_extra), 0);
        AddWindow(w);
        // A new window starts at the bottom of its siblings; a topmost one is then moved to the
        // top.
        Find(w->parent)->children.push_back(w->handle);
        if (ex_style & WS_EX_TOPMOST)
            MoveInZOrder(*w, HWND_TOP);
    }
    HWND window = w->handle;
    // The structure lists height before width and y before x, the reverse of this function's
    // parameters.
    CREATESTRUCTA create{param, module, menu,        parent, height,     width,
                         y,     x,      LONG(style), title,  class_name, ex_style};
    // A zero from WM_NCCREATE or -1 from WM_CREATE cancels the creation, and after the first
    // refusal WM_CREATE is not sent. The window is already in the table and in its parent's list,
    // so it has to go through DestroyWindow.
    if (!SendMessageA(window, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create)) ||
        SendMessageA(window, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        DestroyWindow(window);
        return nullptr;
    }
    // A WM_CREATE handler may destroy its own window and still report success.
    if (!IsWindow(window))
        return nullptr;
    SendSizeAndMove(window);
    if ((style & WS_CHILD) && !(ex_style & WS_EX_NOPARENTNOTIFY))
        SendMessageA(parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, WORD(w->id)),
                     reinterpret_cast<LPARAM>(window));
    if (style & WS_VISIBLE)
        ShowWindow(window, SW_SHOW);
    // The size, notify and show handlers can destroy the window too, so the handle is checked once
    // more before it is returned.
    return IsWindow(window) ? window : nullptr;
}

// Only the window's own thread destroys it. Owned windows go first; WM_DESTROY reaches the
// window before its children, WM_NCDESTROY the children before the window.
BOOL DestroyWindow(HWND window) {
    bool was_active;
    std::vector<HWND> owned;
    {
        Guard guard(Lock());
        WindowPtr w = Find(window);
        if (!w || window == Desktop() || w->thread != GetCurrentThreadId() || w->destroying) {
            // Access denied is for a live window of another thread; the desktop, an unknown handle
            // or a window already being destroyed counts as an invalid handle.
            SetLastError(w && window != Desktop() && !w->destroying ? ERROR_ACCESS_DENIED
                                                                    : ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        // Stops a second destruction when a handler calls DestroyWindow on the same window while
        // this one is under way.
        w->destroying = true;
        was_active = Foreground() == window;
        if (w->style & WS_VISIBLE) {
            w->style &= ~WS_VISIBLE;
            MarkForPaint(w->parent, true);
        }
        // Collected under the lock but destroyed after it is released, because each destruction
        // sends messages.
        for (const WindowPtr& other : AllWindows()) {
            if (other->owner == window)
                owned.push_back(other->handle);
        }
    }
    for (HWND o : owned)
        DestroyWindow(o);
    // Chosen after the owned windows were destroyed, so that one of those cannot be picked.
    HWND next = was_active ? NextActive(window) : nullptr;
    if (was_active) {
        SendMessageA(window, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0),
                     reinterpret_cast<LPARAM>(next));
        // The record is cleared before the window goes, and the next window comes to the
        // foreground only once the destruction is complete.
        SetForegroundRecord(nullptr);
    }
    SendDestroy(window);
    FinishDestroy(window, *CurrentQueue());
    if (next)
        MakeForeground(next);
    return TRUE;
}

BOOL IsWindow(HWND window) {
    return Find(window) != nullptr;
}

// Returns whether the window was visible before, not whether the call worked. Every command except
// SW_HIDE shows the window; minimised and maximised states are not recorded here.
BOOL ShowWindow(HWND window, int command) {
    bool was_visible, top_level;
    {
        Guard guard(Lock());
        WindowPtr w = Find(window);
        if (!w || window == Desktop())
            return FALSE;
        was_visible = w->style & WS_VISIBLE;
        top_level = IsTopLevel(*w);
    }
    bool show = command != SW_HIDE;
    if (show != was_visible) {
        // Sent while the style still has its old value and without the lock. The handler may
        // destroy the window, hence the second lookup.
        SendMessageA(window, WM_SHOWWINDOW, show, 0);
        Guard guard(Lock());
        WindowPtr w = Find(window);
        if (!w)
            return was_visible;
        if (show)
            w->style |= WS_VISIBLE;
        else
            w->style &= ~WS_VISIBLE;
        MarkForPaint(window, true);
        // The parent is marked as well, because hiding a window uncovers what lies behind it.
        MarkForPaint(w->parent, true);
    }
    bool activates = command != SW_HIDE && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE &&
                     command != SW_SHOWMINNOACTIVE;
    // Applies to a window that was already visible too, so SW_SHOW can bring it to the foreground
    // without any change of visibility.
    if (top_level && activates)
        MakeForeground(window);
    if (top_level && !show && was_visible && Foreground() == window)
        MakeForeground(NextActive(window));
    return was_visible;
}

BOOL SetWindowPos(HWND window, HWND after, int x, int y, int width, int height, UINT flags) {
    bool moved = false, sized = false, top_level;
    {
        Guard guard(Lock());
        WindowPtr w = Find(window);
        if (!w || window == Desktop())
            return FALSE;
        top_level = IsTopLevel(*w);
        if (!(flags & SWP_NOZORDER)) {
            // The bit is set before the move because MoveInZOrder reads it to find the place.
            if (after == HWND_TOPMOST)
                w->ex_style |= WS_EX_TOPMOST;
            else if (after == HWND_NOTOPMOST)
                w->ex_style &= ~WS_EX_TOPMOST;
            MoveInZOrder(*w, after);
        }
        RECT r = w->rect;
        if (!(flags & SWP_NOMOVE)) {
            // Moving keeps the size: (10, 20)-(110, 70) moved to (30, 25) becomes (30, 25)-(130,
            // 75).
            moved = r.left != x || r.top != y;
            OffsetRect(&r, x - r.left, y - r.top);
        }
        if (!(flags & SWP_NOSIZE)) {
            sized = r.right - r.left != width || r.bottom - r.top != height;
            r.right = r.left + std::max(0, width);
            r.bottom = r.top + std::max(0, height);
        }
        if (moved || sized) {
            MarkForPaint(w->parent, true);
            w->rect = r;
            MarkForPaint(window, true);
        }
    }
    // A change of either kind sends both WM_SIZE and WM_MOVE.
    if (moved || sized)
        SendSizeAndMove(window);
    // Showing wins if both show and hide are asked for. With neither, the call activates a visible
    // top-level window unless SWP_NOACTIVATE or SWP_NOZORDER is given.
    if (flags & SWP_SHOWWINDOW)
        ShowWindow(window, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    else if (flags & SWP_HIDEWINDOW)
        ShowWindow(window, SW_HIDE);
    else if (top_level && !(flags & (SWP_NOACTIVATE | SWP_NOZORDER)) && IsWindowVisible(window))
        MakeForeground(window);
    return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL) {
    // The repaint argument is ignored: SetWindowPos marks for painting whenever the place or size
    // changes.
    return SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL GetClientRect(HWND window, LPRECT rect) {
    Guard guard(Lock());
    WindowPtr w = Find(window);
    if (!w || !rect)
        return FALSE;
    *rect = ClientSize(*w);
    return TRUE;
}

BOOL GetWindowRect(HWND window, LPRECT rect) {
    Guard guard(Lock());
    WindowPtr w = Find(window);
    if (!w || !rect)
        return FALSE;
    *rect = ScreenRect(*w);
    return TRUE;
}

// A null window or the desktop is the screen.
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
    Guard guard(Lock());
    auto origin = [](HWND window, POINT& out) {
        if (!window || window == Desktop()) {
            out = {0, 0};
            return true;
        }
        WindowPtr w = Find(window);
        if (!w)
            return false;
        RECT c = ClientRectOnScreen(*w);
        out = {c.left, c.top};
        return true;
    };
    POINT a, b;
    // Both origins are found before any point is touched, so a bad handle leaves the array as it
    // was.
    if (!origin(from, a) || !origin(to, b))
        return 0;
    // With client origins at (100, 50) and (30, 20) the shift is (70, 30), and the point (5, 5)
    // becomes (75, 35). The result packs the shift as 30 * 65536 + 70. A shift of zero gives 0,
    // the same as a failure.
    LONG dx = a.x - b.x, dy = a.y - b.y;
    for (UINT i = 0; points && i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    return MAKELONG(WORD(dx), WORD(dy));
}

BOOL ClientToScreen(HWND window, LPPOINT point) {
    // Checked here because the result of MapWindowPoints cannot tell a bad handle from a zero
    // shift.
    if (!IsWindow(window) || !point)
        return FALSE;
    MapWindowPoints(window, nullptr, point, 1);
    return TRUE;
}

BOOL ScreenToClient(HWND window, LPPOINT point) {
    if (!IsWindow(window) || !point)
        return FALSE;
    MapWindowPoints(nullptr, window, point, 1);
    return TRUE;
}

// Disabling the focus window or one holding it takes the focus away.
BOOL EnableWindow(HWND window, BOOL enable) {
    // The result is the earlier state, TRUE if the window was disabled, and not a sign of success.
    bool was_disabled;
    {
        Guard guard(Lock());
        WindowPtr w = Find(window);
        if (!w)
            return FALSE;
        was_disabled = w->style & WS_DISABLED;
        // Nothing to change means no repaint, no focus change and no WM_ENABLE.
        if (was_disabled == !enable)
            return was_disabled;
        if (enable)
            w->style &= ~WS_DISABLED;
        else
            w->style |= WS_DISABLED;
        MarkForPaint(window, true);
    }
    if (!enable) {
        HWND focus = GetFocus();
        if (focus == window || IsChild(window, focus))
            SetFocus(nullptr);
    }
    // The owner of a dialog on another thread hears of it without the dialog's thread waiting.
    SendNotifyMessageA(window, WM_ENABLE, enable, 0);
    return was_disabled;
}

BOOL IsWindowEnabled(HWND window) {
    Guard guard(Lock());
    WindowPtr w = Find(window);
    // Looks at the window's own bit, so a control in a disabled dialog still counts as enabled.
    return w && !(w->style & WS_DISABLED);
}

BOOL IsWindowVisible(HWND window) {
    Guard guard(Lock());
    return ReallyVisible(window);
}

BOOL IsChild(HWND parent, HWND window) {
    Guard guard(Lock());
    if (!window || !Find(parent))
        return FALSE;
    // Climbs through child windows and stops at the first one without WS_CHILD, so ownership does
    // not count. A window is not its own child.
    for (WindowPtr w = Find(window); w && (w->style & WS_CHILD); w = Find(w->parent)) {
        if (w->parent == parent)
            return TRUE;
    }
    return FALSE;
}

// A child's parent, a top-level window's owner.
HWND GetParent(HWND window) {
    Guard guard(Lock());
    WindowPtr w = Find(window);
    if (!w)
        return nullptr;
    return (w->style & WS_CHILD) ? w->parent : w->owner;
}

HWND SetParent(HWND window, HWND parent) {
    Guard guard(Lock());
    WindowPtr w = Find(window);
    HWND target = parent ? parent : Desktop();
    // A window cannot go into itself or one of its own descendants: that would close a loop, and
    // the recursive walks over children would not end.
    if (!w || !Find(target) || window == target || IsDescendant(window, target))
        return nullptr;
    HWND previous = w->parent;
    Unlink(*w);
    w->parent = target;
    // The window arrives at the top of its new siblings. Its style is left alone, WS_CHILD
    // included.
    Find(target)->children.insert(Find(target)->children.begin(), window);
    MarkForPaint(previous, true);
    MarkForPaint(window, true);
    return previous;
}

HWND GetWindow(HWND window, UINT relation) {
    Guard guard(Lock());
    WindowPtr w = Find(window);
    if (!w)
        return nullptr;
    if (relation == GW_CHILD)
        return w->children.empty() ? nullptr : w->children.front();
    if (relation == GW_OWNER)
        return w->owner;
    WindowPtr parent = Find(w->parent);
    if (!parent)
        return nullptr;
    // Siblings run from topmost to bottom, so GW_HWNDNEXT is the window just below and GW_HWNDPREV
    // the one just above; past either end the answer is null.
    const auto& s = parent->children;
    auto at = std::find(s.begin(), s.end(), window);
    switch (relation) {
        case GW_HWNDFIRST:
            return s.front();
        case GW_HWNDLAST:
            return s.back();
        case GW_HWNDNEXT:
            return at == s.end() || at + 1 == s.end() ? nullptr : *(at + 1);
        case GW_HWNDPREV:
            return at == s.begin() || at == s.end() ? nullptr : *(at - 1);
        default:
            return nullptr;
    }
}

HWND GetAncestor(HWND window, UINT flags) {
    Guard guard(Lock());
    WindowPtr w = Find(window);
    if (!w || window == Desktop())
        return nullptr;
    switch (flags) {
        case GA_PARENT:
            return w->parent;
        case GA_ROOT:
            return TopLevelOf(window);
        case GA_ROOTOWNER: {
            HWND root = TopLevelOf(window);
            // Follows the owners up to a window without one: for a message box owned by a dialog
            // owned by the main window, the result is the main window.
            for (WindowPtr r = Find(root); r && r->owner; r = Find(r->owner))
                root = r->owner;
            return root;
        }
        default:
            return nullptr;
    }
}

HWND GetDesktopWindow() {
    return Desktop();
}

HWND GetTopWindow(HWND window) {
    return GetWindow(window ? window : Desktop(), GW_CHILD);
}

HWND FindWindowA(LPCSTR class_name, LPCSTR title) {
    Guard guard(Lock());
    // Searches from the top of the z-order, hidden windows included. The class is compared without
    // regard to case, the title exactly, and a null argument matches anything.
    for (HWND top : Find(Desktop())->children) {
        WindowPtr w = Find(top);
        if (class_name && strcasecmp(w->window_class->name.c_str(), class_name) != 0)
            continue;
        if (title && w->text != title)
            continue;
        return top;
    }
    return nullptr;
}

// The deepest visible window under a screen point; a disabled child answers for its parent.
HWND WindowFromPoint(POINT point) {
    Guard guard(Lock());
    HWND found = nullptr;
    HWND level = Desktop();
    for (;;) {
        HWND hit = nullptr;
        for (HWND child : Find(level)->children) {
            WindowPtr c = Find(child);
            RECT r = ScreenRect(*c);
            // The window's own visible bit is enough, since the descent only enters windows that
            // passed this same test. The first hit is the topmost sibling.
            if ((c->style & WS_VISIBLE) && PtInRect(&r, point)) {
                hit = child;
                break;
            }
        }
        if (!hit)
            return found;
        // At the first level nothing has been found yet, so a disabled top-level window is still
        // returned.
        if (Find(hit)->style & WS_DISABLED && found)
            return found;
        found = hit;
        level = hit;
    }
}

namespace {

// Visits a window before its own children, and works on a copy because the callback may create or
// destroy windows. False from the callback ends the whole walk, not just the current level.
bool EnumerateChildren(HWND parent, WNDENUMPROC procedure, LPARAM param) {
    std::vector<HWND> children;
    {
        Guard guard(Lock());
        if (WindowPtr w = Find(parent))
            children = w->children;
    }
    for (HWND child : children) {
        if (!IsWindow(child))
            continue;
        if (!procedure(child, param) || !EnumerateChildren(child, procedure, param))
            return false;
    }
    return true;
}

}  // namespace

BOOL EnumChildWindows(HWND parent, WNDENUMPROC procedure, LPARAM param) {
    if (!procedure || !IsWindow(parent))
        return FALSE;
    // The walk's result is dropped, so a callback that stops early still gives TRUE.
    EnumerateChildren(parent, procedure, param);
    return TRUE;
}

BOOL EnumWindows(WNDENUMPROC procedure, LPARAM param) {
    if (!procedure)
        return FALSE;
    std::vector<HWND> tops;
    {
        Guard guard(Lock());
        tops = Find(Desktop())->children;
    }
    for (HWND top : tops) {
        // An earlier callback may have destroyed this window after the list was copied.
        if (IsWindow(top) && !procedure(top, param))
            break;
    }
    return TRUE;
}

DWORD GetWindowThreadProcessId(HWND window, LPDWORD process) {
    Guard guard(Lock());
    WindowPtr w = Find(window);
    if (!w)
        return 0;
    if (process)
        *process = DWORD(getpid());
    return w->thread;
}

BOOL SetWindowTextA(HWND window, LPCSTR text) {
    if (!IsWindow(window))
        return FALSE;
    // Text goes through the window procedure, so a control can handle it in its own way. Null is
    // sent as an empty string.
    return SendMessageA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) != 0;
}

int GetWindowTextA(HWND window, LPSTR text, int size) {
    if (!text || size <= 0)
        return 0;
    // Leaves a valid empty string in the buffer even if the window procedure writes nothing.
    text[0] = 0;
    return int(SendMessageA(window, WM_GETTEXT, WPARAM(size), reinterpret_cast<LPARAM>(text)));
}

int GetWindowTextLengthA(HWND window) {
    return int(SendMessageA(window, WM_GETTEXTLENGTH, 0, 0));
}

LONG_PTR GetWindowLongA(HWND window, int index) {
    // The four-byte width limits the extra bytes alone; named fields such as the procedure come
    // back at full width.
    return GetLong(window, index, sizeof(LONG));
}
LONG_PTR SetWindowLongA(HWND window, int index, LONG_PTR value) {
    return SetLong(window, index, value, sizeof(LONG));
}
LONG_PTR GetWindowLongPtrA(HWND window, int index) {
    return GetLong(window, index, sizeof(LONG_PTR));
}
LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value) {
    return SetLong(window, index, value, sizeof(LONG_PTR));
}

LRESULT CallWindowProcA(WNDPROC procedure, HWND window, UINT message, WPARAM wparam,
                        LPARAM lparam) {
    return procedure ? procedure(window, message, wparam, lparam) : 0;
}

BOOL SetWindowContextHelpId(HWND window, DWORD context) {
    Guard guard(Lock());
    WindowPtr w = Find(window);
    if (!w)
        return FALSE;
    w->help_context = context;
    return TRUE;
}

DWORD GetWindowContextHelpId(HWND window) {
    Guard guard(Lock());
    WindowPtr w = Find(window);
    return w ? w->help_context : 0;
}

// The metrics of the classic look at 96 dots per inch on a 1024 x 768 screen.
int GetSystemMetrics(int index) {
    switch (index) {
        case SM_CXSCREEN:
        case SM_CXFULLSCREEN:
            return kScreenWidth;
        case SM_CYSCREEN:
            return kScreenHeight;
        case SM_CYFULLSCREEN:
            // The screen height less an 18-pixel caption and the 28-pixel strip that
            // SPI_GETWORKAREA also leaves out: 768 - 18 - 28 = 722.
            return kScreenHeight - 18 - 28;
        case SM_CXVSCROLL:
        case SM_CYHSCROLL:
            return 16;
        case SM_CYCAPTION:
        case SM_CYMENU:
            return 18;
        case SM_CXBORDER:
        case SM_CYBORDER:
            return 1;
        case SM_CXDLGFRAME:
        case SM_CYDLGFRAME:
            return 3;
        case SM_CXFRAME:
        case SM_CYFRAME:
            return 4;
        case SM_CXEDGE:
        case SM_CYEDGE:
            return 2;
        case SM_CXICON:
        case SM_CYICON:
            return 32;
        case SM_CXSMICON:
        case SM_CYSMICON:
            return 16;
        default:
            return 0;
    }
}

BOOL SystemParametersInfoA(UINT action, UINT, LPVOID value, UINT) {
    if (!value)
        return FALSE;
    switch (action) {
        case SPI_GETNONCLIENTMETRICS: {
            auto* m = static_cast<NONCLIENTMETRICSA*>(value);
            // The caller must fill in cbSize beforehand; any other size is refused and nothing is
            // written.
            if (m->cbSize != sizeof(NONCLIENTMETRICSA))
                return FALSE;
            LOGFONTA font = w32::gdi::DialogLogFont();
            LOGFONTA bold = font;
            // Only the caption font is bold. The small caption, menu, status and message fonts use
            // the dialog font as it is.
            bold.lfWeight = FW_BOLD;
            *m = NONCLIENTMETRICSA{sizeof(NONCLIENTMETRICSA),
                                   1,
                                   16,
                                   16,
                                   18,
                                   18,
                                   bold,
                                   12,
                                   14,
                                   font,
                                   18,
                                   18,
                                   font,
                                   font,
                                   font};
            return TRUE;
        }
        case SPI_GETICONTITLELOGFONT:
            *static_cast<LOGFONTA*>(value) = w32::gdi::DialogLogFont();
            return TRUE;
        // The full width with 28 pixels left free at the bottom, which makes the area 740 high on
        // a screen of 768.
        case SPI_GETWORKAREA:
            *static_cast<RECT*>(value) = {0, 0, kScreenWidth, kScreenHeight - 28};
            return TRUE;
        default:
            return FALSE;
    }
}
