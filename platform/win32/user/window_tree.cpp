/*
 * Copies a window and its descendants into a tree of plain values, prints such a tree as text,
 * saves windows as PNG pictures and reports changes. Reading takes the record's fields under the
 * window table's lock, then asks the window for its text and control state by messages with that
 * lock released. Pictures are cut out of the top-level window's image after painting has run.
 * Changes go through one static revision counter and one listener, apart from the table's lock.
 */
#include "platform/win32/user/window_tree.h"

#include <strings.h>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/win32/gdi/fonts.h"
#include "platform/win32/user/painting.h"
#include "platform/win32/user/thread_queue.h"
#include "platform/win32/user/window_table.h"

using namespace w32::user;

namespace w32 {
namespace {

bool IsClass(const WindowNode& n, const char* name) {
    return strcasecmp(n.class_name.c_str(), name) == 0;
}

// Asks for the length first, then for the text. A negative length, the list messages' error
// answer, gives an empty string.
std::string Text(HWND window, UINT length_message, UINT get_message, WPARAM index) {
    LRESULT n = SendMessageA(window, length_message, index, 0);
    if (n < 0)
        return {};
    std::string text(size_t(n) + 1, '\0');
    // WM_GETTEXT takes the buffer's size; the list messages take the item's index.
    WPARAM w = get_message == WM_GETTEXT ? text.size() : index;
    SendMessageA(window, get_message, w, reinterpret_cast<LPARAM>(text.data()));
    // The buffer starts as zeros, so this also ends well when the text has become shorter since
    // the length was asked or nothing was written.
    text.resize(strlen(text.c_str()));
    return text;
}

// Needs the class name, style and text filled in already. Fields that do not apply to the class
// keep their defaults.
void ReadState(WindowNode& n) {
    HWND w = n.handle;
    if (IsClass(n, WC_BUTTONA)) {
        DWORD kind = n.style & BS_TYPEMASK;
        // These kinds have no check mark, so they are not asked and the description shows no check
        // state for them.
        if (kind != BS_PUSHBUTTON && kind != BS_DEFPUSHBUTTON && kind != BS_GROUPBOX &&
            kind != BS_OWNERDRAW)
            n.check = int(SendMessageA(w, BM_GETCHECK, 0, 0));
    } else if (IsClass(n, WC_EDITA)) {
        char mask = char(SendMessageA(w, EM_GETPASSWORDCHAR, 0, 0));
        // A password field shows its mask: "abc" with '*' is recorded as "***", so neither the
        // description nor FindText meets the real text.
        if (mask)
            n.text.assign(n.text.size(), mask);
    } else if (IsClass(n, WC_LISTBOXA)) {
        LRESULT count = SendMessageA(w, LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i)
            n.items.push_back(Text(w, LB_GETTEXTLEN, LB_GETTEXT, WPARAM(i)));
        n.selection = int(SendMessageA(w, LB_GETCURSEL, 0, 0));
    } else if (IsClass(n, WC_COMBOBOXA)) {
        LRESULT count = SendMessageA(w, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i)
            n.items.push_back(Text(w, CB_GETLBTEXTLEN, CB_GETLBTEXT, WPARAM(i)));
        n.selection = int(SendMessageA(w, CB_GETCURSEL, 0, 0));
    } else if (IsClass(n, WC_TABCONTROLA)) {
        LRESULT count = SendMessageA(w, TCM_GETITEMCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            char text[256] = {};
            TCITEMA item{TCIF_TEXT, 0, 0, text, sizeof text, 0, 0};
            SendMessageA(w, TCM_GETITEMA, WPARAM(i), reinterpret_cast<LPARAM>(&item));
            n.items.push_back(text);
        }
        n.selection = int(SendMessageA(w, TCM_GETCURSEL, 0, 0));
    } else if (IsClass(n, WC_LISTVIEWA)) {
        LRESULT count = SendMessageA(w, LVM_GETITEMCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            char text[256] = {};
            LVITEMA item{LVIF_TEXT, int(i), 0, 0, 0, text, sizeof text, 0, 0};
            SendMessageA(w, LVM_GETITEMTEXTA, WPARAM(i), reinterpret_cast<LPARAM>(&item));
            n.items.push_back(text);
        }
        // Starting from -1 searches from the first item on; the answer is the first selected item,
        // or -1 when there is none.
        n.selection = int(SendMessageA(w, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
    } else if (IsClass(n, PROGRESS_CLASSA)) {
        n.position = int(SendMessageA(w, PBM_GETPOS, 0, 0));
    }
}

struct TreeChanges {
    // Atomic so it can be read without the lock, which guards the listener alone.
    std::atomic<uint64_t> revision{0};
    std::mutex lock;
    std::function<void()> listener;
};

TreeChanges& Changes() {
    static TreeChanges changes;
    return changes;
}

// Windows that wait for painting painted, parents before children.
void PaintWaiting(HWND window) {
    // The list is a copy taken before painting, because painting runs window procedures that may
    // change the children. A hidden window ends the walk for everything in it, and a child
    // destroyed meanwhile is skipped the same way.
    const std::optional<std::vector<HWND>> children = VisibleChildren(window);
    if (!children)
        return;
    UpdateWindow(window);
    for (HWND child : *children)
        PaintWaiting(child);
}

// The caller owns the returned picture and must destroy it. It shows what the image holds now;
// painting is the caller's part.
cairo_surface_t* PictureOf(HWND window) {
    HWND top = GetAncestor(window, GA_ROOT);
    if (!top)
        return nullptr;
    RECT window_rect, top_rect;
    GetWindowRect(window, &window_rect);
    GetWindowRect(top, &top_rect);
    cairo_surface_t* source;
    {
        Guard guard(Lock());
        source = SurfaceOf(top);
        if (!source)
            return nullptr;
        // The image may be remade or forgotten once the lock is released, so a reference is taken
        // while it is still held.
        cairo_surface_reference(source);
    }
    cairo_surface_flush(source);
    // At least one pixel each way, so an empty window still gives a picture that can be written.
    int width = std::max<LONG>(1, window_rect.right - window_rect.left);
    int height = std::max<LONG>(1, window_rect.bottom - window_rect.top);
    cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(picture);
    // Shifts the whole image so the window's corner falls on pixel (0,0): with the top-level
    // window at (100,50) and the window at (113,81), the source is placed at (-13,-31).
    cairo_set_source_surface(cr, source, top_rect.left - window_rect.left,
                             top_rect.top - window_rect.top);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(source);
    return picture;
}

// Cairo hands over the PNG in pieces, in order; the closure is the string that collects them.
cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

void Line(std::string& out, const WindowNode& n, int depth) {
    char head[512];
    // A check box one level down reads like: Button #5 "Wrap" (113,81 80x20) checked, indented by
    // two spaces. A long text is cut at the buffer's size and takes the rectangle with it; the
    // states and items below are added without that limit.
    snprintf(head, sizeof head, "%*s%s #%d \"%s\" (%d,%d %dx%d)", depth * 2, "",
             n.class_name.c_str(), n.id, n.text.c_str(), int(n.rect.left), int(n.rect.top),
             int(n.rect.right - n.rect.left), int(n.rect.bottom - n.rect.top));
    out += head;
    if (!n.visible)
        out += " hidden";
    if (!n.enabled)
        out += " disabled";
    if (n.focused)
        out += " focus";
    if (n.check >= 0)
        out += n.check == BST_CHECKED         ? " checked"
               : n.check == BST_INDETERMINATE ? " indeterminate"
                                              : " unchecked";
    if (n.position >= 0)
        out += " position=" + std::to_string(n.position);
    // A list with items but no selection still prints, with selection=-1.
    if (!n.items.empty() || n.selection >= 0) {
        out += " items=[";
        for (size_t i = 0; i < n.items.size(); ++i)
            out += (i ? "|" : "") + n.items[i];
        out += "] selection=" + std::to_string(n.selection);
    }
    out += "\n";
    for (const WindowNode& child : n.children)
        Line(out, child, depth + 1);
}

}  // namespace

// Looks at the node itself, then depth first through the children, and returns the first match.
// The pointer goes into this tree and lasts only as long as it does.
const WindowNode* WindowNode::FindId(int control_id) const {
    if (id == control_id)
        return this;
    for (const WindowNode& c : children) {
        if (const WindowNode* found = c.FindId(control_id))
            return found;
    }
    return nullptr;
}

const WindowNode* WindowNode::FindText(const std::string& shown) const {
    if (text == shown)
        return this;
    for (const WindowNode& c : children) {
        if (const WindowNode* found = c.FindText(shown))
            return found;
    }
    return nullptr;
}

WindowNode ReadWindowTree(HWND window) {
    WindowNode n;
    std::vector<HWND> children;
    {
        Guard guard(Lock());
        WindowPtr w = Find(window);
        if (!w)
            return n;
        n.handle = window;
        n.class_name = w->window_class->name;
        // Only a child window's id is a control identifier; other windows are recorded as 0.
        n.id = (w->style & WS_CHILD) ? int(w->id) : 0;
        n.rect = ScreenRect(*w);
        n.style = w->style;
        n.ex_style = w->ex_style;
        n.visible = ReallyVisible(window);
        n.enabled = !(w->style & WS_DISABLED);
        children = w->children;
    }
    // Sent after the lock is released: a window of another thread answers on that thread, which
    // may need the lock to do so.
    n.text = Text(window, WM_GETTEXTLENGTH, WM_GETTEXT, 0);
    DWORD thread = GetWindowThreadProcessId(window, nullptr);
    if (auto q = QueueOf(thread)) {
        Guard guard(Lock());
        // Focus is kept for each thread, so windows of different threads can both be marked as
        // focused.
        n.focused = q->focus == window;
    }
    ReadState(n);
    for (HWND child : children)
        n.children.push_back(ReadWindowTree(child));
    return n;
}

std::vector<HWND> TopLevelWindows() {
    Guard guard(Lock());
    return Find(Desktop())->children;
}

std::string DescribeWindowTree(const WindowNode& node) {
    std::string out;
    Line(out, node, 0);
    return out;
}

bool SaveWindowPicture(HWND window, const std::string& path) {
    HWND top = GetAncestor(window, GA_ROOT);
    if (!top)
        return false;
    // Paints the entire tree, whether it needs it or not, from the top so that what lies behind
    // the window is in the image too. WindowPicturePng paints only what waits.
    PaintTree(top);
    cairo_surface_t* picture = PictureOf(window);
    if (!picture)
        return false;
    bool written = cairo_surface_write_to_png(picture, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(picture);
    return written;
}

std::string WindowPicturePng(HWND window) {
    HWND top = GetAncestor(window, GA_ROOT);
    {
        Guard guard(Lock());
        // A window that is hidden, or inside a hidden one, gives an empty string.
        if (!top || !ReallyVisible(window))
            return {};
    }
    PaintWaiting(top);
    cairo_surface_t* picture = PictureOf(window);
    if (!picture)
        return {};
    std::string png;
    if (cairo_surface_write_to_png_stream(picture, AppendBytes, &png) != CAIRO_STATUS_SUCCESS)
        png.clear();
    cairo_surface_destroy(picture);
    return png;
}

uint64_t WindowTreeRevision() {
    return Changes().revision.load();
}

// Replaces the earlier listener; an empty function turns the notices off. Waits for a notice
// running on another thread to finish.
void SetWindowTreeListener(std::function<void()> listener) {
    TreeChanges& c = Changes();
    std::lock_guard guard(c.lock);
    c.listener = std::move(listener);
}

std::string WindowTextUtf8(std::string_view text) {
    return gdi::AnsiToUtf8(text);
}

size_t WindowCount() {
    return LiveWindowCount();
}
size_t BeepCount() {
    return Beeps();
}

}  // namespace w32

namespace w32::user {

void NoteTreeChange() {
    TreeChanges& c = Changes();
    // Grows before the listener is told, so a listener that reads the revision sees the new value.
    c.revision.fetch_add(1);
    std::lock_guard guard(c.lock);
    if (c.listener)
        c.listener();
}

}  // namespace w32::user
