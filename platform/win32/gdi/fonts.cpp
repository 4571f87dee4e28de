/*
 * Turns a LOGFONTA into a pango layout or a set of text metrics, and Windows-1252 text into UTF-8.
 * MeasureFont gets its layout from MakeLayout, so its numbers rest on the same font description,
 * resolution and hinting as any layout made for drawing. A height of 0 means the dialog font's
 * height in both. The face name in the LOGFONTA is not read; the pitch bits choose between the two
 * families.
 */
#include "platform/win32/gdi/fonts.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace w32::gdi {
namespace {

// Windows-1252 characters 0x80 to 0x9F.
constexpr char32_t kHigh[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

// Three bytes at most, enough for code points up to 0xFFFF; the table above stays below that.
// 0x20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

PangoFontDescription* Describe(const LOGFONTA& font) {
    PangoFontDescription* d = pango_font_description_new();
    // The low two bits hold the pitch; the rest of the byte must be masked off before comparing.
    bool fixed = (font.lfPitchAndFamily & 3) == FIXED_PITCH;
    pango_font_description_set_family(d, fixed ? kFixedFace : kDialogFace);
    // Height 0 becomes -11, an em of 11 pixels; a cell height of 16 gives an em of about 13.7.
    LONG h = font.lfHeight ? font.lfHeight : DialogLogFont().lfHeight;
    // A negative height is the em size; a positive one the cell (ascent plus descent), which
    // for the stand-in family is 1.164 em.
    double em = h < 0 ? -h : h / 1.164;
    // The absolute size is in device units, so the resolution set on the context does not scale it
    // again.
    pango_font_description_set_absolute_size(d, em * PANGO_SCALE);
    // Weights collapse to two: 500 is drawn normal, 600 and 700 bold.
    pango_font_description_set_weight(
        d, font.lfWeight >= 600 ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    if (font.lfItalic)
        pango_font_description_set_style(d, PANGO_STYLE_ITALIC);
    return d;
}

}  // namespace

LOGFONTA DialogLogFont() {
    LOGFONTA f{};
    // Adding 36, half of 72, rounds to the nearest pixel: 8 * 96 + 36 is 804, divided by 72 gives
    // 11, so the height is -11.
    f.lfHeight = -(8 * kDotsPerInch + 36) / 72;
    f.lfWeight = FW_NORMAL;
    // The struct starts zeroed, so copying at most 31 characters leaves a terminator.
    strncpy(f.lfFaceName, kDialogFace, LF_FACESIZE - 1);
    return f;
}

std::string AnsiToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        // Only 0x80 to 0x9F need the table: in Windows-1252 the other bytes equal their Unicode
        // code points. The unsigned loop variable keeps the index from going negative.
        if (c >= 0x80 && c < 0xA0)
            AppendUtf8(out, kHigh[c - 0x80]);
        else
            AppendUtf8(out, c);
    }
    return out;
}

PangoLayout* MakeLayout(cairo_t* cr, const LOGFONTA& font) {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoContext* context = pango_layout_get_context(layout);
    pango_cairo_context_set_resolution(context, kDotsPerInch);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_FULL);
    // Rounds font metrics to whole pixels, so text advances on the pixel grid.
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    PangoFontDescription* d = Describe(font);
    pango_layout_set_font_description(layout, d);
    // The layout keeps its own copy of the description, just as the context copied the options
    // above.
    pango_font_description_free(d);
    // A pango font description has no underline or strikeout, so these go on as attributes over
    // the whole text.
    if (font.lfUnderline || font.lfStrikeOut) {
        PangoAttrList* attrs = pango_attr_list_new();
        if (font.lfUnderline)
            pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
        if (font.lfStrikeOut)
            pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
        pango_layout_set_attributes(layout, attrs);
        pango_attr_list_unref(attrs);
    }
    return layout;
}

TEXTMETRICA MeasureFont(const LOGFONTA& font) {
    // A scratch surface, there only because a layout needs a cairo context; nothing is drawn on
    // it.
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1), cairo_surface_destroy);
    std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()),
                                                          cairo_destroy);
    PangoLayout* layout = MakeLayout(cr.get(), font);
    PangoContext* context = pango_layout_get_context(layout);
    PangoFontMetrics* m =
        pango_context_get_metrics(context, pango_layout_get_font_description(layout), nullptr);
    TEXTMETRICA tm{};
    // Ascent and descent are rounded one by one and then added, so the height is exactly their
    // sum.
    tm.tmAscent = LONG(std::lround(pango_font_metrics_get_ascent(m) / double(PANGO_SCALE)));
    tm.tmDescent = LONG(std::lround(pango_font_metrics_get_descent(m) / double(PANGO_SCALE)));
    tm.tmHeight = tm.tmAscent + tm.tmDescent;
    LONG h = font.lfHeight ? font.lfHeight : DialogLogFont().lfHeight;
    // The part of the cell above the em: height -11 with a 13 pixel cell gives 2. A positive
    // height asks for the cell itself and reports 0.
    tm.tmInternalLeading = h < 0 ? std::max<LONG>(0, tm.tmHeight + h) : 0;
    // The average width of the letters, as the dialog manager's base unit computes it.
    pango_layout_set_text(layout, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", -1);
    int width = 0, height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    // The mean over 52 letters, rounded half up: a width of 338 gives 13, then 14 / 2 = 7.
    tm.tmAveCharWidth = (width / 26 + 1) / 2;
    // An estimate, twice pango's approximate character width, not the widest glyph.
    tm.tmMaxCharWidth =
        LONG(std::lround(pango_font_metrics_get_approximate_char_width(m) / double(PANGO_SCALE))) *
        2;
    tm.tmWeight = font.lfWeight ? font.lfWeight : FW_NORMAL;
    tm.tmDigitizedAspectX = kDotsPerInch;
    tm.tmDigitizedAspectY = kDotsPerInch;
    tm.tmFirstChar = 0x20;
    tm.tmLastChar = 0xFF;
    tm.tmDefaultChar = '?';
    tm.tmBreakChar = ' ';
    tm.tmItalic = font.lfItalic;
    tm.tmUnderlined = font.lfUnderline;
    tm.tmStruckOut = font.lfStrikeOut;
    tm.tmPitchAndFamily = font.lfPitchAndFamily;
    pango_font_metrics_unref(m);
    g_object_unref(layout);
    return tm;
}

}  // namespace w32::gdi
