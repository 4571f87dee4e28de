// Icons and bitmaps from PNG resources.
#pragma once

#include <cairo.h>

#include <span>

#include "platform/win32/gdi/gdi.h"

// The platform's icons, for LoadIconA with no module.
#define IDI_APPLICATION MAKEINTRESOURCEA(32512)
#define IDI_HAND MAKEINTRESOURCEA(32513)
#define IDI_QUESTION MAKEINTRESOURCEA(32514)
#define IDI_EXCLAMATION MAKEINTRESOURCEA(32515)
#define IDI_ASTERISK MAKEINTRESOURCEA(32516)
#define IDI_ERROR IDI_HAND
#define IDI_WARNING IDI_EXCLAMATION
#define IDI_INFORMATION IDI_ASTERISK

namespace w32::gdi {

// A new image surface from PNG bytes, or nullptr when they are not a PNG image.
cairo_surface_t* DecodePng(std::span<const unsigned char> png);
// The image of an icon (the icon's own reference), or nullptr.
cairo_surface_t* IconSurface(HICON icon);

}  // namespace w32::gdi
