// The drawing family's object table: fonts, brushes, pens and bitmaps by handle number.
#pragma once

#include <cairo.h>

#include <memory>
#include <variant>

#include "platform/win32/gdi/gdi.h"

namespace w32::gdi {

struct Font {
    LOGFONTA log;
};
struct Brush {
    bool hollow;
    COLORREF color;
};
struct Pen {
    int style;
    int width;
    COLORREF color;
};
// An ARGB32 image; owned by the object.
struct Bitmap {
    cairo_surface_t* surface;
};

using Object = std::variant<Font, Brush, Pen, Bitmap>;

// Kinds as GetCurrentObject names them.
constexpr UINT OBJ_PEN = 1;
constexpr UINT OBJ_BRUSH = 2;
constexpr UINT OBJ_FONT = 6;
constexpr UINT OBJ_BITMAP = 7;

HGDIOBJ AddObject(Object object, bool stock = false);
// The object behind a handle, or nullptr; stays valid while the caller holds it.
std::shared_ptr<const Object> FindObject(HGDIOBJ handle);
template <typename T>
const T* As(const std::shared_ptr<const Object>& object) {
    return object ? std::get_if<T>(object.get()) : nullptr;
}

// A bitmap handle of a module's pictures (the kernel family's LoadBitmapA) as a drawing object,
// decoded once (images.cpp); and its end, through the kernel family's handle.
std::shared_ptr<const Object> ResourceBitmap(HGDIOBJ handle);
bool DeleteResourceBitmap(HGDIOBJ handle);

// Device contexts are counted with the objects.
void CountDeviceContext(int delta);

// The stock objects every device context starts with.
HFONT DefaultFont();
HBRUSH DefaultBrush();
HPEN DefaultPen();

}  // namespace w32::gdi
