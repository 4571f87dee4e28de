/*
 * Maps HDC numbers to DeviceContext objects and carries out the calls that create, change, save
 * and close them. OpenDeviceContext builds a context with default objects and registers it; the
 * other calls look it up by handle and work on the shared object, which outlives a close for as
 * long as a caller holds it. MakeCanvas turns the stored surface, clip and origin into a fresh
 * cairo context. The table's lock covers lookup, insertion and removal, not the fields of a
 * context.
 */
#include "platform/win32/gdi/device_context.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/win32/gdi/fonts.h"
#include "platform/win32/gdi/gdi_objects.h"

namespace w32::gdi {
namespace {

// Handles are plain numbers rising in steps of 4 and are not reused after a close, so a stale HDC
// finds nothing instead of another context.
struct Table {
    std::mutex lock;
    std::map<uintptr_t, std::shared_ptr<DeviceContext>> contexts;
    uintptr_t next = 0x48000000;
};

Table& Contexts() {
    static Table table;
    return table;
}

HDC Register(std::shared_ptr<DeviceContext> dc) {
    Table& t = Contexts();
    std::lock_guard guard(t.lock);
    uintptr_t number = t.next;
    t.next += 4;
    t.contexts.emplace(number, std::move(dc));
    // Balanced by the -1 in CloseDeviceContext, which runs only when the handle was really in the
    // table.
    CountDeviceContext(1);
    return reinterpret_cast<HDC>(number);
}

// The deleter of each context's shared_ptr: it gives back the surface reference when the last
// holder lets go.
void DestroyContext(DeviceContext* dc) {
    if (dc->surface)
        cairo_surface_destroy(dc->surface);
    delete dc;
}

std::shared_ptr<DeviceContext> NewContext(cairo_surface_t* surface, POINT origin, RECT clip) {
    std::shared_ptr<DeviceContext> dc(new DeviceContext, DestroyContext);
    // Takes a reference of its own, so the caller keeps its reference and must still release it.
    dc->surface = cairo_surface_reference(surface);
    dc->origin = origin;
    dc->state.font = DefaultFont();
    dc->state.brush = DefaultBrush();
    dc->state.pen = DefaultPen();
    dc->state.clip = clip;
    return dc;
}

}  // namespace

HDC OpenDeviceContext(cairo_surface_t* surface, POINT origin, RECT clip, HWND window) {
    auto dc = NewContext(surface, origin, clip);
    dc->window = window;
    return Register(std::move(dc));
}

void CloseDeviceContext(HDC handle) {
    Table& t = Contexts();
    // Declared before the guard so that it is destroyed after it: if this was the last reference,
    // the context is torn down with the lock already released.
    std::shared_ptr<DeviceContext> gone;
    std::lock_guard guard(t.lock);
    auto found = t.contexts.find(reinterpret_cast<uintptr_t>(handle));
    if (found == t.contexts.end())
        return;
    gone = std::move(found->second);
    t.contexts.erase(found);
    CountDeviceContext(-1);
}

std::shared_ptr<DeviceContext> FindDeviceContext(HDC handle) {
    Table& t = Contexts();
    std::lock_guard guard(t.lock);
    auto found = t.contexts.find(reinterpret_cast<uintptr_t>(handle));
    return found == t.contexts.end() ? nullptr : found->second;
}

Canvas MakeCanvas(const DeviceContext& dc) {
    Canvas cr(cairo_create(dc.surface), cairo_destroy);
    const RECT& c = dc.state.clip;
    // The clip is in surface pixels, so it must be set before the translation below. A crossed
    // clip, say left 10 and right 4, becomes width 0 and lets nothing through; cairo would take
    // the negative width as a real area.
    cairo_rectangle(cr.get(), c.left, c.top, std::max<LONG>(0, c.right - c.left),
                    std::max<LONG>(0, c.bottom - c.top));
    cairo_clip(cr.get());
    cairo_translate(cr.get(), dc.origin.x, dc.origin.y);
    cairo_set_antialias(cr.get(), CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(cr.get(), 1);
    return cr;
}

void SetSourceColor(cairo_t* cr, COLORREF color) {
    cairo_set_source_rgb(cr, GetRValue(color) / 255.0, GetGValue(color) / 255.0,
                         GetBValue(color) / 255.0);
}

LOGFONTA SelectedFont(const DeviceContext& dc) {
    // The selected handle may no longer name a font, for instance after it was deleted; text then
    // uses the dialog font.
    if (auto* font = As<Font>(FindObject(dc.state.font)))
        return font->log;
    return DialogLogFont();
}

}  // namespace w32::gdi

using namespace w32::gdi;

HDC CreateCompatibleDC(HDC) {
    // A memory context starts on a single pixel until a bitmap is selected. The null window marks
    // it as a memory context for SelectObject and DeleteDC.
    cairo_surface_t* blank = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    HDC dc = OpenDeviceContext(blank, {0, 0}, {0, 0, 1, 1}, nullptr);
    // Drops only the creating reference; the context holds its own.
    cairo_surface_destroy(blank);
    return dc;
}

BOOL DeleteDC(HDC dc) {
    // A window's context is refused here; only memory contexts end this way.
    if (!FindDeviceContext(dc) || FindDeviceContext(dc)->window)
        return FALSE;
    CloseDeviceContext(dc);
    return TRUE;
}

int GetDeviceCaps(HDC dc, int index) {
    // Only the two size queries need the context; resolution and depth are answered for an unknown
    // handle too.
    auto context = FindDeviceContext(dc);
    switch (index) {
        case LOGPIXELSX:
        case LOGPIXELSY:
            return kDotsPerInch;
        case BITSPIXEL:
            return 32;
        case HORZRES:
            return context ? cairo_image_surface_get_width(context->surface) : 0;
        case VERTRES:
            return context ? cairo_image_surface_get_height(context->surface) : 0;
        default:
            return 0;
    }
}

int SaveDC(HDC handle) {
    auto dc = FindDeviceContext(handle);
    if (!dc)
        return 0;
    // Levels count from 1: the first save returns 1. The selected bitmap, surface and origin are
    // not part of the saved state.
    dc->saved.push_back(dc->state);
    return int(dc->saved.size());
}

BOOL RestoreDC(HDC handle, int saved) {
    auto dc = FindDeviceContext(handle);
    if (!dc || dc->saved.empty())
        return FALSE;
    // With three levels saved, -1 gives index 2 and 1 gives index 0. Both 0 and -4 wrap to a huge
    // number, which the next check rejects.
    size_t index = saved < 0 ? dc->saved.size() + saved : size_t(saved - 1);
    if (index >= dc->saved.size())
        return FALSE;
    dc->state = dc->saved[index];
    // Drops the restored level and those saved after it, so each level can be restored once.
    dc->saved.resize(index);
    return TRUE;
}

HGDIOBJ SelectObject(HDC handle, HGDIOBJ object) {
    auto dc = FindDeviceContext(handle);
    auto found = FindObject(object);
    if (!dc || !found)
        return nullptr;
    HGDIOBJ previous = nullptr;
    // The kind of the object decides which slot it replaces; the old handle is returned so the
    // caller can select it back.
    if (As<Font>(found)) {
        previous = dc->state.font;
        dc->state.font = static_cast<HFONT>(object);
    } else if (As<Brush>(found)) {
        previous = dc->state.brush;
        dc->state.brush = static_cast<HBRUSH>(object);
    } else if (As<Pen>(found)) {
        previous = dc->state.pen;
        dc->state.pen = static_cast<HPEN>(object);
    } else if (auto* bitmap = As<Bitmap>(found)) {
        // A window's context keeps the surface it was opened with, so it takes no bitmap.
        if (dc->window)
            return nullptr;
        previous = dc->bitmap;
        dc->bitmap = static_cast<HBITMAP>(object);
        cairo_surface_destroy(dc->surface);
        // Shares the bitmap's surface instead of copying it, so drawing on the context changes the
        // bitmap itself.
        dc->surface = cairo_surface_reference(bitmap->surface);
        // The old clip belonged to the old surface; the first one, 1 by 1, would hide nearly the
        // whole bitmap.
        dc->state.clip = {0, 0, cairo_image_surface_get_width(bitmap->surface),
                          cairo_image_surface_get_height(bitmap->surface)};
    }
    return previous;
}

HGDIOBJ GetCurrentObject(HDC handle, UINT type) {
    auto dc = FindDeviceContext(handle);
    if (!dc)
        return nullptr;
    switch (type) {
        case OBJ_FONT:
            return dc->state.font;
        case OBJ_BRUSH:
            return dc->state.brush;
        case OBJ_PEN:
            return dc->state.pen;
        case OBJ_BITMAP:
            return dc->bitmap;
        default:
            return nullptr;
    }
}

HBITMAP CreateCompatibleBitmap(HDC, int width, int height) {
    if (width <= 0 || height <= 0)
        return nullptr;
    return static_cast<HBITMAP>(
        AddObject(Bitmap{cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)}));
}

int IntersectClipRect(HDC handle, int left, int top, int right, int bottom) {
    auto dc = FindDeviceContext(handle);
    if (!dc)
        return 0;
    // Logical to surface pixels: with origin (10, 20), the rectangle 0, 0, 50, 50 becomes 10, 20,
    // 60, 70.
    RECT r{left + dc->origin.x, top + dc->origin.y, right + dc->origin.x, bottom + dc->origin.y};
    RECT& c = dc->state.clip;
    // The clip can only shrink here; RestoreDC brings back a wider one. Rectangles that do not
    // meet leave crossed edges, which MakeCanvas treats as empty.
    c = {std::max(c.left, r.left), std::max(c.top, r.top), std::min(c.right, r.right),
         std::min(c.bottom, r.bottom)};
    return c.left < c.right && c.top < c.bottom ? 2 : 1;  // SIMPLEREGION, NULLREGION
}

// Writes a setter and getter pair over one DcState field. The setter returns the value it
// replaced; both return the fallback for an unknown handle.
#define DC_ATTRIBUTE(Set, Get, Type, field, fallback) \
    Type Set(HDC handle, Type value) {                \
        auto dc = FindDeviceContext(handle);          \
        if (!dc)                                      \
            return fallback;                          \
        Type previous = dc->state.field;              \
        dc->state.field = value;                      \
        return previous;                              \
    }                                                 \
    Type Get(HDC handle) {                            \
        auto dc = FindDeviceContext(handle);          \
        return dc ? dc->state.field : fallback;       \
    }
// The colours need CLR_INVALID as their failure value because 0 is black; 0 is free for the
// background mode, whose values are 1 and 2.
DC_ATTRIBUTE(SetTextColor, GetTextColor, COLORREF, text_color, CLR_INVALID)
DC_ATTRIBUTE(SetBkColor, GetBkColor, COLORREF, bk_color, CLR_INVALID)
DC_ATTRIBUTE(SetBkMode, GetBkMode, int, bk_mode, 0)
#undef DC_ATTRIBUTE

UINT SetTextAlign(HDC handle, UINT align) {
    auto dc = FindDeviceContext(handle);
    // Failure cannot be 0 here, since 0 is the valid alignment TA_LEFT | TA_TOP.
    if (!dc)
        return 0xFFFFFFFF;
    UINT previous = dc->state.text_align;
    dc->state.text_align = align;
    return previous;
}
