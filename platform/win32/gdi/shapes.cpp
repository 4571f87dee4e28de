// Rectangles, lines, edges and pixels.
#include <algorithm>
#include <cstring>

#include "platform/win32/gdi/colors.h"
#include "platform/win32/gdi/device_context.h"
#include "platform/win32/gdi/gdi_objects.h"

using namespace w32::gdi;

namespace {

// Right and bottom are exclusive: l 2 and r 5 cover columns 2, 3 and 4. An empty or inverted
// rectangle draws nothing, so callers can pass computed edges unchecked.
void Fill(cairo_t* cr, COLORREF color, double l, double t, double r, double b) {
    if (r <= l || b <= t)
        return;
    SetSourceColor(cr, color);
    cairo_rectangle(cr, l, t, r - l, b - t);
    cairo_fill(cr);
}

bool PenOf(const DeviceContext& dc, Pen& pen) {
    auto* p = As<Pen>(FindObject(dc.state.pen));
    // A handle that yields no pen is replaced by a solid black one of width 1, the same values as
    // the stock BLACK_PEN.
    pen = p ? *p : Pen{PS_SOLID, 1, 0};
    // False tells the caller to skip the outline; pen has been filled in either way.
    return pen.style != PS_NULL;
}

void StrokeWith(cairo_t* cr, const Pen& pen) {
    SetSourceColor(cr, pen.color);
    cairo_set_line_width(cr, pen.width);
    if (pen.style == PS_DASH || pen.style == PS_DOT) {
        // Dashes are 4 on and 2 off, dots 1 on and 1 off, whatever the pen's width. Styles other
        // than these two are stroked as solid lines.
        double dash[] = {pen.style == PS_DASH ? 4.0 : 1.0, pen.style == PS_DASH ? 2.0 : 1.0};
        cairo_set_dash(cr, dash, 2, 0);
    }
    cairo_stroke(cr);
}

// The current path filled with the selected brush and outlined with the selected pen.
void FillAndStroke(cairo_t* cr, const DeviceContext& dc) {
    COLORREF fill;
    if (BrushColor(dc.state.brush, fill)) {
        SetSourceColor(cr, fill);
        // Keeps the path, since the outline below is stroked along the same one.
        cairo_fill_preserve(cr);
    }
    Pen pen;
    if (PenOf(dc, pen))
        StrokeWith(cr, pen);
    // Stroking clears the path, but with a null pen no stroke happens and the preserved path would
    // leak into the next drawing on this canvas.
    cairo_new_path(cr);
}

// Edge colours: the outer ring of a raised edge is light above and left, dark below and right.
struct EdgeColors {
    COLORREF top_left, bottom_right;
};

}  // namespace

int FillRect(HDC handle, const RECT* rect, HBRUSH brush) {
    auto dc = FindDeviceContext(handle);
    COLORREF color;
    if (!dc || !rect)
        return 0;
    // A brush without a colour leaves the target untouched and still counts as success here,
    // whereas FrameRect returns 0 for it.
    if (!BrushColor(brush, color))
        return 1;
    Canvas cr = MakeCanvas(*dc);
    Fill(cr.get(), color, rect->left, rect->top, rect->right, rect->bottom);
    return 1;
}

int FrameRect(HDC handle, const RECT* rect, HBRUSH brush) {
    auto dc = FindDeviceContext(handle);
    COLORREF color;
    if (!dc || !rect || !BrushColor(brush, color))
        return 0;
    Canvas cr = MakeCanvas(*dc);
    const RECT& r = *rect;
    // Four strips one pixel thick, inside the rectangle: for 0, 0, 10, 5 the bottom strip is row 4
    // and the right strip is column 9.
    Fill(cr.get(), color, r.left, r.top, r.right, r.top + 1);
    Fill(cr.get(), color, r.left, r.bottom - 1, r.right, r.bottom);
    Fill(cr.get(), color, r.left, r.top, r.left + 1, r.bottom);
    Fill(cr.get(), color, r.right - 1, r.top, r.right, r.bottom);
    return 1;
}

// The dotted focus rectangle.
BOOL DrawFocusRect(HDC handle, const RECT* rect) {
    auto dc = FindDeviceContext(handle);
    if (!dc || !rect)
        return FALSE;
    Canvas cr = MakeCanvas(*dc);
    SetSourceColor(cr.get(), 0);
    // Steps by two, so edges from 0 to 5 get dots at 0, 2 and 4. The dots gather in one path that
    // is filled once; where two land on a corner, cairo's default winding rule still fills it.
    for (LONG x = rect->left; x < rect->right; x += 2) {
        cairo_rectangle(cr.get(), x, rect->top, 1, 1);
        cairo_rectangle(cr.get(), x, rect->bottom - 1, 1, 1);
    }
    for (LONG y = rect->top; y < rect->bottom; y += 2) {
        cairo_rectangle(cr.get(), rect->left, y, 1, 1);
        cairo_rectangle(cr.get(), rect->right - 1, y, 1, 1);
    }
    cairo_fill(cr.get());
    return TRUE;
}

BOOL DrawEdge(HDC handle, LPRECT rect, UINT edge, UINT flags) {
    auto dc = FindDeviceContext(handle);
    if (!dc || !rect)
        return FALSE;
    Canvas cr = MakeCanvas(*dc);
    // The rings shrink this copy; the caller's rectangle changes only when BF_ADJUST asks for it.
    RECT r = *rect;
    // Paints one ring and then moves r inwards on the flagged sides, so the next ring lies inside
    // it. Bottom and right come last and therefore own the top-right and bottom-left corners. With
    // four sides flagged, 0, 0, 20, 10 becomes 1, 1, 19, 9.
    auto ring = [&](EdgeColors c) {
        if (flags & BF_TOP)
            Fill(cr.get(), c.top_left, r.left, r.top, r.right, r.top + 1);
        if (flags & BF_LEFT)
            Fill(cr.get(), c.top_left, r.left, r.top, r.left + 1, r.bottom);
        if (flags & BF_BOTTOM)
            Fill(cr.get(), c.bottom_right, r.left, r.bottom - 1, r.right, r.bottom);
        if (flags & BF_RIGHT)
            Fill(cr.get(), c.bottom_right, r.right - 1, r.top, r.right, r.bottom);
        r.left += (flags & BF_LEFT) ? 1 : 0;
        r.top += (flags & BF_TOP) ? 1 : 0;
        r.right -= (flags & BF_RIGHT) ? 1 : 0;
        r.bottom -= (flags & BF_BOTTOM) ? 1 : 0;
    };
    COLORREF light = GetSysColor(COLOR_3DLIGHT), hilight = GetSysColor(COLOR_3DHILIGHT);
    COLORREF shadow = GetSysColor(COLOR_3DSHADOW), dark = GetSysColor(COLOR_3DDKSHADOW);
    // Raised wins if both outer bits are set, and likewise for the inner pair. With neither bit of
    // a pair set, no ring is drawn and r does not shrink.
    if (edge & BDR_RAISEDOUTER)
        ring({light, dark});
    else if (edge & BDR_SUNKENOUTER)
        ring({shadow, hilight});
    if (edge & BDR_RAISEDINNER)
        ring({hilight, shadow});
    else if (edge & BDR_SUNKENINNER)
        ring({dark, light});
    // Comes after the rings so that it covers just the area they left.
    if (flags & BF_MIDDLE)
        Fill(cr.get(), GetSysColor(COLOR_3DFACE), r.left, r.top, r.right, r.bottom);
    if (flags & BF_ADJUST)
        *rect = r;
    return TRUE;
}

BOOL MoveToEx(HDC handle, int x, int y, LPPOINT previous) {
    auto dc = FindDeviceContext(handle);
    if (!dc)
        return FALSE;
    // Has to be read out before the next line overwrites it.
    if (previous)
        *previous = dc->state.position;
    dc->state.position = {x, y};
    return TRUE;
}

// From the current position to (x, y), the end point itself not drawn.
BOOL LineTo(HDC handle, int x, int y) {
    auto dc = FindDeviceContext(handle);
    if (!dc)
        return FALSE;
    Pen pen;
    POINT from = dc->state.position;
    // Moves before the pen is looked at, so a chain of lines stays connected even when a null pen
    // draws nothing.
    dc->state.position = {x, y};
    if (!PenOf(*dc, pen))
        return TRUE;
    Canvas cr = MakeCanvas(*dc);
    if (pen.width == 1 && (from.x == x || from.y == y)) {
        COLORREF c = pen.color;
        // The min and max make both directions leave out the end point: from y 2 to 5 fills rows 2
        // to 4, and from 5 to 2 fills rows 5 to 3.
        if (from.x == x)
            Fill(cr.get(), c, x, std::min<LONG>(from.y, y + 1), x + 1,
                 std::max<LONG>(from.y + 1, y));
        else
            Fill(cr.get(), c, std::min<LONG>(from.x, x + 1), y, std::max<LONG>(from.x + 1, x),
                 y + 1);
        return TRUE;
    }
    // The half offsets run the line through pixel centres, where whole coordinates would lie on
    // the borders between pixels.
    cairo_move_to(cr.get(), from.x + 0.5, from.y + 0.5);
    cairo_line_to(cr.get(), x + 0.5, y + 0.5);
    StrokeWith(cr.get(), pen);
    return TRUE;
}

BOOL Rectangle(HDC handle, int left, int top, int right, int bottom) {
    auto dc = FindDeviceContext(handle);
    if (!dc)
        return FALSE;
    Canvas cr = MakeCanvas(*dc);
    COLORREF fill;
    if (BrushColor(dc->state.brush, fill))
        Fill(cr.get(), fill, left, top, right, bottom);
    Pen pen;
    // The outline path is one less than the box in both directions, so a box of size 1 would leave
    // it with no extent.
    if (PenOf(*dc, pen) && right - left > 1 && bottom - top > 1) {
        // For left 0 and right 10 the path runs from 0.5 to 9.5, so a pen of width 1 covers
        // columns 0 and 9 and stays inside the box.
        cairo_rectangle(cr.get(), left + 0.5, top + 0.5, right - left - 1, bottom - top - 1);
        StrokeWith(cr.get(), pen);
    }
    return TRUE;
}

BOOL Ellipse(HDC handle, int left, int top, int right, int bottom) {
    auto dc = FindDeviceContext(handle);
    if (!dc || right <= left || bottom <= top)
        return FALSE;
    Canvas cr = MakeCanvas(*dc);
    cairo_set_antialias(cr.get(), CAIRO_ANTIALIAS_DEFAULT);
    // The unit circle is stretched by the matrix while the path is built. Restoring before the
    // stroke keeps the path but not the stretch, so the pen has the same width all round.
    cairo_save(cr.get());
    cairo_translate(cr.get(), (left + right) / 2.0, (top + bottom) / 2.0);
    // For left 0 and right 11 the centre is 5.5 and the radius 5, so the curve runs from 0.5 to
    // 10.5.
    cairo_scale(cr.get(), (right - left - 1) / 2.0, (bottom - top - 1) / 2.0);
    cairo_arc(cr.get(), 0, 0, 1, 0, 6.283185307);
    cairo_restore(cr.get());
    FillAndStroke(cr.get(), *dc);
    return TRUE;
}

BOOL Polygon(HDC handle, const POINT* points, int count) {
    auto dc = FindDeviceContext(handle);
    if (!dc || !points || count < 2)
        return FALSE;
    Canvas cr = MakeCanvas(*dc);
    cairo_move_to(cr.get(), points[0].x + 0.5, points[0].y + 0.5);
    for (int i = 1; i < count; ++i)
        cairo_line_to(cr.get(), points[i].x + 0.5, points[i].y + 0.5);
    // Joins the last point to the first, so callers need not repeat it.
    cairo_close_path(cr.get());
    FillAndStroke(cr.get(), *dc);
    return TRUE;
}

COLORREF SetPixel(HDC handle, int x, int y, COLORREF color) {
    auto dc = FindDeviceContext(handle);
    if (!dc)
        return CLR_INVALID;
    Canvas cr = MakeCanvas(*dc);
    Fill(cr.get(), color, x, y, x + 1, y + 1);
    return color;
}

COLORREF GetPixel(HDC handle, int x, int y) {
    auto dc = FindDeviceContext(handle);
    if (!dc)
        return CLR_INVALID;
    // Turns context coordinates into surface ones. The bounds check has to follow, because the
    // pixel is read straight from memory.
    int sx = x + dc->origin.x, sy = y + dc->origin.y;
    cairo_surface_t* s = dc->surface;
    if (sx < 0 || sy < 0 || sx >= cairo_image_surface_get_width(s) ||
        sy >= cairo_image_surface_get_height(s))
        return CLR_INVALID;
    // Cairo may still hold drawing back; its pixel memory must not be read before a flush.
    cairo_surface_flush(s);
    const unsigned char* row =
        cairo_image_surface_get_data(s) + size_t(sy) * cairo_image_surface_get_stride(s);
    uint32_t argb;
    // The pixel is a native 32-bit number with alpha on top: 0xFF102030 has red 0x10, green 0x20
    // and blue 0x30, and RGB packs them the other way round as 0x302010.
    memcpy(&argb, row + 4 * sx, 4);
    return RGB(BYTE(argb >> 16), BYTE(argb >> 8), BYTE(argb));
}
