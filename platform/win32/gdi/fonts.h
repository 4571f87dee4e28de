// Fonts as pango sees them, and the text encoding of the layer's 8-bit strings.
#pragma once

#include <pango/pangocairo.h>

#include <string>
#include <string_view>

#include "platform/win32/gdi/gdi.h"

namespace w32::gdi {

// The family that stands in for every face a caller names, and the fixed-pitch one.
inline constexpr const char* kDialogFace = "DejaVu Sans";
inline constexpr const char* kFixedFace = "DejaVu Sans Mono";
// The screen's resolution.
inline constexpr int kDotsPerInch = 96;

// The system's dialog and message font: 8 points at 96 dots per inch.
LOGFONTA DialogLogFont();

// Strings of the layer are Windows-1252 text; pango wants UTF-8.
std::string AnsiToUtf8(std::string_view text);

// A pango layout for one font on a cairo context; the caller unrefs it.
PangoLayout* MakeLayout(cairo_t* cr, const LOGFONTA& font);

TEXTMETRICA MeasureFont(const LOGFONTA& font);

}  // namespace w32::gdi
