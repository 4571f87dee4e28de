/*
 * Draws a top-level window and its children into one shared cairo image, each through a device
 * context shifted and clipped to its place. Invalidating only sets flags on the window records and
 * wakes their threads; the drawing is done in answer to WM_PAINT, where BeginPaint clears the
 * flags and then has the frame and background drawn. Images and flags are guarded by the window
 * table's lock, which is released here before messages are sent.
 */
#include "platform/win32/user/painting.h"

#include <map>

#include "platform/win32/gdi/device_context.h"
#include "platform/win32/gdi/fonts.h"
#include "platform/win32/user/input_queue.h"
#include "platform/win32/user/thread_queue.h"
#include "platform/win32/user/window_table.h"

using namespace w32::user;

namespace {

// Owns the images: an entry's reference is dropped here at exit, in ForgetSurface, or when
// SurfaceOf replaces it.
struct Surfaces {
    std::map<HWND, cairo_surface_t*> images;
    ~Surfaces() {
        for (auto& [window, image] : images)
            cairo_surface_destroy(image);
    }
};

Surfaces& TheSurfaces() {
    static Surfaces s;
    return s;
}

// Needs the table's lock. An earlier request to erase survives a later mark without one. A thread
// is listed once per window, so it may be woken several times.
void Mark(HWND window, bool erase, std::vector<DWORD>& threads) {
    WindowPtr w = Find(window);
    if (!w)
        return;
    w->needs_paint = true;
    w->needs_erase = w->needs_erase || erase;
    threads.push_back(w->thread);
    for (HWND child : w->children)
        Mark(child, erase, threads);
}

// Threads are gathered under the lock and woken after its release. Unlike MarkForPaint this
// reports no tree change.
void MarkQuietly(HWND window, bool erase) {
    std::vector<DWORD> threads;
    {
        Guard guard(Lock());
        Mark(window, erase, threads);
    }
    for (DWORD thread : threads) {
        if (auto q = QueueOf(thread))
            Wake(*q);
    }
}

// The window's rectangle on its top-level window's image, and the part of it that shows
// through every ancestor's client area.
bool Placement(HWND window, bool client, POINT& origin, RECT& clip, HWND& top) {
    Guard guard(Lock());
    WindowPtr w = Find(window);
    if (!w || window == Desktop())
        return false;
    top = TopLevelOf(window);
    WindowPtr t = Find(top);
    RECT top_rect = ScreenRect(*t);
    RECT area = client ? ClientRectOnScreen(*w) : ScreenRect(*w);
    RECT visible = area;
    for (WindowPtr p = Find(w->parent); p && p->handle != Desktop(); p = Find(p->parent)) {
        RECT pc = ClientRectOnScreen(*p);
        IntersectRect(&visible, &visible, &pc);
    }
    if (window != top) {
        RECT tr = ScreenRect(*t);
        IntersectRect(&visible, &visible, &tr);
    }
    // A top-level window at (100, 50) and an uncut child area from (110, 80) to (190, 104) give
    // origin (10, 30) and a clip from (10, 30) to (90, 54).
    origin = {area.left - top_rect.left, area.top - top_rect.top};
    clip = visible;
    OffsetRect(&clip, -top_rect.left, -top_rect.top);
    return true;
}

HDC OpenDC(HWND window, bool client) {
    if (!window || window == Desktop()) {
        cairo_surface_t* screen = SurfaceOf(Desktop());
        return w32::gdi::OpenDeviceContext(screen, {0, 0}, {0, 0, kScreenWidth, kScreenHeight},
                                           Desktop());
    }
    POINT origin;
    RECT clip;
    HWND top;
    if (!Placement(window, client, origin, clip, top))
        return nullptr;
    cairo_surface_t* surface = SurfaceOf(top);
    return surface ? w32::gdi::OpenDeviceContext(surface, origin, clip, window) : nullptr;
}

void Fill(HDC dc, int l, int t, int r, int b, int color) {
    RECT rect{l, t, r, b};
    FillRect(dc, &rect, GetSysColorBrush(color));
}

void DrawCaptionButton(HDC dc, RECT r) {
    DrawEdge(dc, &r, EDGE_RAISED, BF_RECT | BF_MIDDLE);
    // The close cross, two pixels thick.
    int cx = (r.left + r.right) / 2 - 1, cy = (r.top + r.bottom) / 2;
    // For r from (0, 0) to (16, 14), cx and cy are 7: the top row fills columns 4-5 and 10-11, and
    // in the middle row both strokes meet at 7-8. The cross spans columns 4 to 11, centred in 16.
    for (int i = -3; i <= 3; ++i) {
        Fill(dc, cx + i, cy + i, cx + i + 2, cy + i + 1, COLOR_BTNTEXT);
        Fill(dc, cx - i, cy + i, cx - i + 2, cy + i + 1, COLOR_BTNTEXT);
    }
}

}  // namespace

namespace w32::user {

void MarkForPaint(HWND window, bool erase) {
    MarkQuietly(window, erase);
    NoteTreeChange();
}

// The map keeps ownership, and a later size change or ForgetSurface drops the image, so callers
// fetch the pointer anew for each use.
cairo_surface_t* SurfaceOf(HWND top) {
    Guard guard(Lock());
    WindowPtr w = Find(top);
    if (!w)
        return nullptr;
    int width = std::max<LONG>(1, w->rect.right - w->rect.left);
    int height = std::max<LONG>(1, w->rect.bottom - w->rect.top);
    auto& images = TheSurfaces().images;
    cairo_surface_t*& image = images[top];
    if (image && (cairo_image_surface_get_width(image) != width ||
                  cairo_image_surface_get_height(image) != height)) {
        cairo_surface_destroy(image);
        image = nullptr;
    }
    if (!image) {
        // The new image holds nothing of the old drawing, so the whole tree is marked with erase.
        image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
        std::vector<DWORD> threads;
        Mark(top, true, threads);
    }
    return image;
}

void ForgetSurface(HWND window) {
    Guard guard(Lock());
    auto& images = TheSurfaces().images;
    auto found = images.find(window);
    if (found == images.end())
        return;
    cairo_surface_destroy(found->second);
    // The entry must go with its image, or the destructor would release it a second time.
    images.erase(found);
}

void PaintTree(HWND window) {
    // Painting what is already there changes nothing a reader of the tree would see.
    MarkQuietly(window, true);
    // No list ends the walk; an empty one still has the window itself painted.
    const std::optional<std::vector<HWND>> children = VisibleChildren(window);
    if (!children)
        return;
    // The parent paints before its children, as its background would otherwise cover them in the
    // shared image.
    SendMessageA(window, WM_PAINT, 0, 0);
    ValidateRect(window, nullptr);
    for (HWND child : *children)
        PaintTree(child);
}

// Works from the outside in: r starts as the whole window and shrinks past each part of the frame,
// so the next is drawn inside it. The window's state is copied under the lock and drawn without
// it.
void DrawNonClient(HWND window) {
    DWORD style, ex_style;
    std::string caption;
    bool active;
    RECT rect;
    {
        Guard guard(Lock());
        WindowPtr w = Find(window);
        if (!w)
            return;
        style = w->style;
        ex_style = w->ex_style;
        caption = w->text;
        RECT r = ScreenRect(*w);
        rect = {0, 0, r.right - r.left, r.bottom - r.top};
        active = Foreground() == TopLevelOf(window);
    }
    HDC dc = GetWindowDC(window);
    if (!dc)
        return;
    RECT r = rect;
    bool frame =
        (style & WS_DLGFRAME) || (style & WS_THICKFRAME) || (ex_style & WS_EX_DLGMODALFRAME);
    if (frame) {
        DrawEdge(dc, &r, EDGE_RAISED, BF_RECT | BF_ADJUST);
        // With the raised edge's two pixels this makes a border of 4 for a sizing frame and 3 for
        // a dialog frame: a sizing window 200 wide leaves r from 4 to 196.
        int face = (style & WS_THICKFRAME) ? 2 : 1;
        for (int i = 0; i < face; ++i) {
            FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
            InflateRect(&r, -1, -1);
        }
    } else if (style & WS_BORDER) {
        FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
        InflateRect(&r, -1, -1);
    }
    // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME; a plain test would also accept a window
    // with just one.
    if ((style & WS_CAPTION) == WS_CAPTION) {
        int h = GetSystemMetrics(SM_CYCAPTION);
        RECT bar{r.left, r.top, r.right, r.top + h - 1};
        FillRect(dc, &bar, GetSysColorBrush(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
        Fill(dc, r.left, r.top + h - 1, r.right, r.top + h, COLOR_BTNFACE);
        LOGFONTA bold = w32::gdi::DialogLogFont();
        bold.lfWeight = FW_BOLD;
        HFONT font = CreateFontIndirectA(&bold);
        HGDIOBJ old = SelectObject(dc, font);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
        // The button lies between 18 and 2 pixels from the right end, so 22 leaves a gap of 4; the
        // room is kept even without a button.
        RECT text{bar.left + 4, bar.top, bar.right - 22, bar.bottom};
        DrawTextA(dc, caption.c_str(), -1, &text,
                  DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
        // The font has to leave the context before it is deleted.
        SelectObject(dc, old);
        DeleteObject(font);
        if (style & WS_SYSMENU)
            DrawCaptionButton(dc, RECT{bar.right - 18, bar.top + 2, bar.right - 2, bar.bottom - 2});
        r.top += h;
    }
    if (ex_style & WS_EX_CLIENTEDGE)
        DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    if (ex_style & WS_EX_STATICEDGE)
        DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
    ReleaseDC(window, dc);
}

}  // namespace w32::user

HDC GetDC(HWND window) {
    return OpenDC(window, true);
}
HDC GetWindowDC(HWND window) {
    return OpenDC(window, false);
}

// The window is ignored; a context that is not found gives 0.
int ReleaseDC(HWND, HDC dc) {
    if (!w32::gdi::FindDeviceContext(dc))
        return 0;
    w32::gdi::CloseDeviceContext(dc);
    return 1;
}

// The layer keeps no update region: an invalidated window repaints its whole client area.
BOOL InvalidateRect(HWND window, const RECT*, BOOL erase) {
    if (!window) {
        for (const WindowPtr& w : AllWindows())
            MarkForPaint(w->handle, erase);
        return TRUE;
    }
    if (!IsWindow(window))
        return FALSE;
    MarkForPaint(window, erase);
    return TRUE;
}

// Clears this window's flags only; marks on its children stay.
BOOL ValidateRect(HWND window, const RECT*) {
    Guard guard(Lock());
    WindowPtr w = Find(window);
    if (!w)
        return FALSE;
    w->needs_paint = false;
    w->needs_erase = false;
    return TRUE;
}

BOOL GetUpdateRect(HWND window, LPRECT rect, BOOL) {
    Guard guard(Lock());
    WindowPtr w = Find(window);
    if (!w)
        return FALSE;
    if (rect)
        *rect = w->needs_paint
                    ? RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top}
                    : RECT{0, 0, 0, 0};
    return w->needs_paint;
}

BOOL UpdateWindow(HWND window) {
    {
        Guard guard(Lock());
        WindowPtr w = Find(window);
        if (!w)
            return FALSE;
        // An invisible window keeps its mark, so its painting is still due later.
        if (!w->needs_paint || !ReallyVisible(window))
            return TRUE;
    }
    // Sent with the lock released: for another thread's window the call waits, and that thread may
    // need the lock to paint.
    SendMessageA(window, WM_PAINT, 0, 0);
    // Covers a procedure that does not call BeginPaint, which would leave the window marked.
    ValidateRect(window, nullptr);
    return TRUE;
}

BOOL RedrawWindow(HWND window, const RECT*, void*, UINT flags) {
    HWND target = window ? window : Desktop();
    if (!IsWindow(target))
        return FALSE;
    // Marking comes first, so both flags together repaint at once. PaintTree marks for itself and
    // paints even without RDW_INVALIDATE; UpdateWindow paints only a marked window.
    if (flags & RDW_INVALIDATE)
        MarkForPaint(target, flags & RDW_ERASE);
    if (flags & RDW_UPDATENOW) {
        if (flags & RDW_ALLCHILDREN)
            PaintTree(target);
        else
            UpdateWindow(target);
    }
    return TRUE;
}

HDC BeginPaint(HWND window, LPPAINTSTRUCT paint) {
    if (!paint)
        return nullptr;
    bool erase;
    {
        Guard guard(Lock());
        WindowPtr w = Find(window);
        if (!w)
            return nullptr;
        // Read and cleared before any message goes out, so an invalidation made while the frame or
        // background is drawn is not wiped here.
        erase = w->needs_erase;
        w->needs_paint = false;
        w->needs_erase = false;
    }
    *paint = PAINTSTRUCT{};
    if (erase)
        SendMessageA(window, WM_NCPAINT, 1, 0);
    HDC dc = GetDC(window);
    paint->hdc = dc;
    GetClientRect(window, &paint->rcPaint);
    // A nonzero answer means the procedure erased the background, so fErase is FALSE; 0 leaves the
    // erasing to the painter.
    paint->fErase = erase ? !SendMessageA(window, WM_ERASEBKGND, WPARAM(dc), 0) : FALSE;
    return dc;
}

// Only gives back the context, as BeginPaint has already cleared the flags.
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint) {
    if (!paint)
        return FALSE;
    ReleaseDC(window, paint->hdc);
    return TRUE;
}
