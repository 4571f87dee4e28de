// Text: metrics, extents, DrawTextA and TextOutA through pango.
#include <cstring>
#include <string>

#include "platform/win32/gdi/device_context.h"
#include "platform/win32/gdi/fonts.h"

using namespace w32::gdi;

namespace {

// A negative length means the text ends at its zero byte, so text must not be null in that case.
size_t TextLength(LPCSTR text, int length) {
    return length < 0 ? strlen(text) : size_t(length);
}

// The text without its prefix ampersands ("&&" is one), and where the underlined mnemonic is.
struct Prefixed {
    std::string text;
    int mnemonic = -1;  // byte offset in text
};

// The first marked character becomes the mnemonic; later marks are removed without effect. "Save
// &As" gives "Save As" with mnemonic 5, "A&&B" gives "A&B" with none, and a lone ampersand at the
// very end stays as text.
Prefixed StripPrefixes(std::string_view text) {
    Prefixed out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size()) {
            ++i;
            if (text[i] != '&' && out.mnemonic < 0)
                out.mnemonic = int(out.text.size());
        }
        out.text += text[i];
    }
    return out;
}

using Layout = std::unique_ptr<PangoLayout, decltype(&g_object_unref)>;

// Sets the text and underlines the mnemonic (its offset counted in the 8-bit text).
void SetText(PangoLayout* layout, const Prefixed& text) {
    // Pango counts in UTF-8 bytes. Converting the part before the mnemonic on its own gives its
    // byte index there: if one character ahead of it takes two bytes, offset 1 becomes index 2.
    std::string head = AnsiToUtf8(std::string_view(text.text).substr(
        0, text.mnemonic < 0 ? text.text.size() : size_t(text.mnemonic)));
    std::string utf8 = AnsiToUtf8(text.text);
    pango_layout_set_text(layout, utf8.c_str(), int(utf8.size()));
    if (text.mnemonic < 0)
        return;
    PangoAttrList* attrs = pango_layout_get_attributes(layout);
    // The list from the layout is borrowed, so the underline is added to a copy that keeps the
    // attributes already set.
    attrs = attrs ? pango_attr_list_copy(attrs) : pango_attr_list_new();
    PangoAttribute* underline = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
    underline->start_index = guint(head.size());
    size_t next = head.size() + 1;
    // Bytes of the form 10xxxxxx continue a character; skipping them makes the underline end on a
    // character boundary.
    while (next < utf8.size() && (static_cast<unsigned char>(utf8[next]) & 0xC0) == 0x80)
        ++next;
    underline->end_index = guint(next);
    // The list takes over the attribute, so it is not freed here. The layout takes its own
    // reference to the list, and ours is dropped at the end.
    pango_attr_list_insert(attrs, underline);
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
}

// The text as one line in the selected font.
Layout OneLine(cairo_t* cr, const DeviceContext& dc, LPCSTR text, int length) {
    Layout layout(MakeLayout(cr, SelectedFont(dc)), g_object_unref);
    // Line breaks in the text do not start a new line in this mode.
    pango_layout_set_single_paragraph_mode(layout.get(), TRUE);
    std::string utf8 = AnsiToUtf8(std::string_view(text ? text : "", TextLength(text, length)));
    pango_layout_set_text(layout.get(), utf8.c_str(), int(utf8.size()));
    return layout;
}

// Here x and y are the top left corner of the layout, not its baseline. The background box must be
// painted before the text or it would cover it.
void PaintLayout(cairo_t* cr, const DcState& state, PangoLayout* layout, double x, double y) {
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    if (state.bk_mode == OPAQUE) {
        SetSourceColor(cr, state.bk_color);
        cairo_rectangle(cr, x, y, w, h);
        cairo_fill(cr);
    }
    SetSourceColor(cr, state.text_color);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
}

}  // namespace

BOOL GetTextMetricsA(HDC handle, LPTEXTMETRICA metrics) {
    auto dc = FindDeviceContext(handle);
    if (!dc || !metrics)
        return FALSE;
    *metrics = MeasureFont(SelectedFont(*dc));
    return TRUE;
}

BOOL GetTextExtentPoint32A(HDC handle, LPCSTR text, int length, LPSIZE size) {
    auto dc = FindDeviceContext(handle);
    // A null text is accepted only with length 0, which OneLine turns into an empty string.
    if (!dc || !size || (!text && length != 0))
        return FALSE;
    Canvas cr = MakeCanvas(*dc);
    Layout layout = OneLine(cr.get(), *dc, text, length);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout.get(), &w, &h);
    size->cx = w;
    // The height comes from the font and not from the layout, so it does not vary with the
    // characters in the string.
    size->cy = MeasureFont(SelectedFont(*dc)).tmHeight;
    return TRUE;
}

int DrawTextA(HDC handle, LPCSTR text, int length, LPRECT rect, UINT format) {
    auto dc = FindDeviceContext(handle);
    if (!dc || !rect || !text)
        return 0;
    std::string_view raw(text, TextLength(text, length));
    Prefixed shown = (format & DT_NOPREFIX) ? Prefixed{std::string(raw), -1} : StripPrefixes(raw);
    // The ampersands are still stripped; just the underline goes.
    if (format & DT_HIDEPREFIX)
        shown.mnemonic = -1;
    Canvas cr = MakeCanvas(*dc);
    Layout layout(MakeLayout(cr.get(), SelectedFont(*dc)), g_object_unref);
    SetText(layout.get(), shown);
    int width = rect->right - rect->left;
    // Single line wins when word break is given as well.
    if (format & DT_SINGLELINE) {
        pango_layout_set_single_paragraph_mode(layout.get(), TRUE);
    } else if (format & DT_WORDBREAK) {
        // Pango measures in units of 1/PANGO_SCALE pixel. The lower limit of 1 keeps the width
        // positive, since a negative one would mean no limit and turn wrapping off.
        pango_layout_set_width(layout.get(), std::max(1, width) * PANGO_SCALE);
        pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    }
    // Pango shortens text only against a set width, so one is needed here even for a single line.
    if (format & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS)) {
        pango_layout_set_width(layout.get(), std::max(1, width) * PANGO_SCALE);
        pango_layout_set_ellipsize(layout.get(), (format & DT_PATH_ELLIPSIS)
                                                     ? PANGO_ELLIPSIZE_MIDDLE
                                                     : PANGO_ELLIPSIZE_END);
    }
    PangoAlignment align = (format & DT_CENTER)  ? PANGO_ALIGN_CENTER
                           : (format & DT_RIGHT) ? PANGO_ALIGN_RIGHT
                                                 : PANGO_ALIGN_LEFT;
    pango_layout_set_alignment(layout.get(), align);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout.get(), &w, &h);
    // Empty text still reports the height of one line of the font.
    if (raw.empty())
        h = MeasureFont(SelectedFont(*dc)).tmHeight;
    // Measures without painting: right and bottom are moved to fit the text, while left and top
    // stay.
    if (format & DT_CALCRECT) {
        rect->right = rect->left + ((format & DT_WORDBREAK) ? std::min(w, std::max(width, w)) : w);
        rect->bottom = rect->top + h;
        return h;
    }
    // Without a layout width pango aligns lines against the widest one; place the block.
    bool has_width = pango_layout_get_width(layout.get()) > 0;
    double x = rect->left;
    // In a rectangle 100 wide, text 40 wide moves right by 30 when centred and by 60 when
    // right-aligned. With a layout width pango has done this already.
    if (!has_width && (format & DT_CENTER))
        x += (width - w) / 2;
    else if (!has_width && (format & DT_RIGHT))
        x += width - w;
    double y = rect->top;
    // Vertical placement applies to single lines alone: 14 high in a rectangle of 20, centred text
    // starts 3 down.
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER)
            y += (rect->bottom - rect->top - h) / 2;
        else if (format & DT_BOTTOM)
            y = rect->bottom - h;
    }
    if (!(format & DT_NOCLIP)) {
        cairo_rectangle(cr.get(), rect->left, rect->top, width, rect->bottom - rect->top);
        cairo_clip(cr.get());
    }
    PaintLayout(cr.get(), dc->state, layout.get(), x, y);
    return h;
}

BOOL TextOutA(HDC handle, int x, int y, LPCSTR text, int length) {
    auto dc = FindDeviceContext(handle);
    if (!dc || (!text && length != 0))
        return FALSE;
    Canvas cr = MakeCanvas(*dc);
    Layout layout = OneLine(cr.get(), *dc, text, length);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout.get(), &w, &h);
    UINT align = dc->state.text_align;
    double left = x;
    // TA_CENTER contains the TA_RIGHT bit, so the whole value is compared, and before the test for
    // right. With x 100 and text 40 wide, centred text starts at 80 and right-aligned text at 60.
    if ((align & TA_CENTER) == TA_CENTER)
        left -= w / 2;
    else if (align & TA_RIGHT)
        left -= w;
    double top = y;
    // TA_BASELINE likewise contains the TA_BOTTOM bit and is tested first. The baseline comes in
    // pango units and is divided down to pixels, so y ends up on the baseline of the text.
    if ((align & TA_BASELINE) == TA_BASELINE)
        top -= pango_layout_get_baseline(layout.get()) / double(PANGO_SCALE);
    else if (align & TA_BOTTOM)
        top -= h;
    PaintLayout(cr.get(), dc->state, layout.get(), left, top);
    return TRUE;
}
