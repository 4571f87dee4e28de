// Device contexts: where a window's or a memory bitmap's drawing lands on a cairo surface.
#pragma once

#include <cairo.h>

#include <memory>
#include <vector>

#include "platform/win32/gdi/gdi.h"

namespace w32::gdi {

struct DcState {
    HFONT font;
    HBRUSH brush;
    HPEN pen;
    COLORREF text_color = 0;
    COLORREF bk_color = RGB(255, 255, 255);
    int bk_mode = OPAQUE;
    UINT text_align = TA_LEFT | TA_TOP;
    POINT position{0, 0};
    RECT clip;  // in surface pixels
};

struct DeviceContext {
    cairo_surface_t* surface = nullptr;  // a reference of its own
    POINT origin{0, 0};                  // where logical (0, 0) lies on the surface
    HWND window = nullptr;
    HBITMAP bitmap = nullptr;  // a memory context's selected bitmap
    DcState state;
    std::vector<DcState> saved;
};

// A context drawing on surface with logical (0, 0) at origin and everything outside clip
// (surface pixels) left alone. Counted until CloseDeviceContext.
HDC OpenDeviceContext(cairo_surface_t* surface, POINT origin, RECT clip, HWND window);
void CloseDeviceContext(HDC dc);
std::shared_ptr<DeviceContext> FindDeviceContext(HDC dc);

// A cairo context with the device context's origin and clip applied.
using Canvas = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;
Canvas MakeCanvas(const DeviceContext& dc);
void SetSourceColor(cairo_t* cr, COLORREF color);

LOGFONTA SelectedFont(const DeviceContext& dc);

}  // namespace w32::gdi
