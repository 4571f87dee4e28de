#include "platform/win32/gdi/images.h"

#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include "platform/win32/gdi/device_context.h"
#include "platform/win32/gdi/gdi_objects.h"
#include "platform/win32/resources/resources.h"

namespace w32::gdi {
namespace {

// Icons are shared: loading the same icon twice gives the same handle, and they live for the
// process, as icons loaded from resources do on the platform.
struct Icons {
    std::mutex lock;
    std::map<std::pair<HINSTANCE, UINT_PTR>, HICON> loaded;
    std::map<uintptr_t, cairo_surface_t*> images;
    uintptr_t next = 0x70000;
    ~Icons() {
        for (auto& [number, image] : images)
            cairo_surface_destroy(image);
    }
};

Icons& IconTable() {
    static Icons icons;
    return icons;
}

struct PngReader {
    std::span<const unsigned char> bytes;
    size_t offset = 0;
};

cairo_status_t ReadPng(void* closure, unsigned char* data, unsigned int length) {
    auto* r = static_cast<PngReader*>(closure);
    if (r->bytes.size() - r->offset < length)
        return CAIRO_STATUS_READ_ERROR;
    memcpy(data, r->bytes.data() + r->offset, length);
    r->offset += length;
    return CAIRO_STATUS_SUCCESS;
}

// The platform's message icons, drawn in their classic shapes: a red disc with a white cross,
// a yellow triangle with "!", a white speech disc with "i" or "?".
cairo_surface_t* DrawSystemIcon(UINT_PTR id) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 32, 32);
    cairo_t* cr = cairo_create(s);
    cairo_set_line_width(cr, 1);
    auto text = [&](const char* glyph, double r, double g, double b, double size) {
        cairo_set_source_rgb(cr, r, g, b);
        cairo_select_font_face(cr, "DejaVu Serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
        cairo_set_font_size(cr, size);
        cairo_text_extents_t e;
        cairo_text_extents(cr, glyph, &e);
        cairo_move_to(cr, 16 - e.width / 2 - e.x_bearing, 17 - e.height / 2 - e.y_bearing);
        cairo_show_text(cr, glyph);
    };
    switch (id) {
        case 32513:  // hand
            cairo_arc(cr, 16, 16, 14, 0, 6.2832);
            cairo_set_source_rgb(cr, 1, 0, 0);
            cairo_fill_preserve(cr);
            cairo_set_source_rgb(cr, 0.5, 0, 0);
            cairo_stroke(cr);
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_set_line_width(cr, 3.5);
            cairo_move_to(cr, 10, 10);
            cairo_line_to(cr, 22, 22);
            cairo_move_to(cr, 22, 10);
            cairo_line_to(cr, 10, 22);
            cairo_stroke(cr);
            break;
        case 32515:  // exclamation
            cairo_move_to(cr, 16, 2);
            cairo_line_to(cr, 30, 29);
            cairo_line_to(cr, 2, 29);
            cairo_close_path(cr);
            cairo_set_source_rgb(cr, 1, 1, 0);
            cairo_fill_preserve(cr);
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_stroke(cr);
            text("!", 0, 0, 0, 20);
            break;
        case 32514:  // question
        case 32516:  // asterisk
            cairo_arc(cr, 16, 15, 13, 0, 6.2832);
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_fill_preserve(cr);
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_stroke(cr);
            text(id == 32514 ? "?" : "i", 0, 0, 1, 20);
            break;
        default:  // application: a window
            cairo_rectangle(cr, 2.5, 4.5, 27, 23);
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_fill_preserve(cr);
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_stroke(cr);
            cairo_rectangle(cr, 3, 5, 26, 5);
            cairo_set_source_rgb(cr, 0, 0, 0.5);
            cairo_fill(cr);
            break;
    }
    cairo_destroy(cr);
    return s;
}

HICON AddIcon(cairo_surface_t* image) {
    Icons& t = IconTable();
    uintptr_t number = t.next;
    t.next += 4;
    t.images.emplace(number, image);
    return reinterpret_cast<HICON>(number);
}

void Blit(const DeviceContext& dest, int x, int y, int width, int height, cairo_surface_t* source,
          double sx, double sy, double scale_x, double scale_y) {
    Canvas cr = MakeCanvas(dest);
    cairo_rectangle(cr.get(), x, y, width, height);
    cairo_clip(cr.get());
    cairo_translate(cr.get(), x, y);
    cairo_scale(cr.get(), scale_x, scale_y);
    cairo_set_source_surface(cr.get(), source, -sx, -sy);
    cairo_pattern_set_filter(cairo_get_source(cr.get()), CAIRO_FILTER_NEAREST);
    cairo_paint(cr.get());
}

}  // namespace

cairo_surface_t* DecodePng(std::span<const unsigned char> png) {
    PngReader reader{png};
    cairo_surface_t* s = cairo_image_surface_create_from_png_stream(ReadPng, &reader);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    return s;
}

cairo_surface_t* IconSurface(HICON icon) {
    Icons& t = IconTable();
    std::lock_guard guard(t.lock);
    auto found = t.images.find(reinterpret_cast<uintptr_t>(icon));
    return found == t.images.end() ? nullptr : found->second;
}

}  // namespace w32::gdi

using namespace w32::gdi;

HICON LoadIconA(HINSTANCE module, LPCSTR name) {
    if (!IS_INTRESOURCE(name))
        return nullptr;  // resources are found by number only
    UINT_PTR id = reinterpret_cast<UINT_PTR>(name);
    Icons& t = IconTable();
    std::lock_guard guard(t.lock);
    auto key = std::make_pair(module, id);
    if (auto found = t.loaded.find(key); found != t.loaded.end())
        return found->second;
    cairo_surface_t* image = nullptr;
    if (!module && id >= 32512 && id <= 32516) {
        image = DrawSystemIcon(id);
    } else if (const ImageResource* r = FindIconResource(module, int(id))) {
        image = DecodePng(r->png);
    }
    if (!image)
        return nullptr;
    HICON icon = AddIcon(image);
    t.loaded.emplace(key, icon);
    return icon;
}

BOOL DestroyIcon(HICON icon) {
    return IconSurface(icon) ? TRUE : FALSE;
}

HBITMAP LoadBitmapA(HINSTANCE module, LPCSTR name) {
    if (!IS_INTRESOURCE(name))
        return nullptr;
    const ImageResource* r = FindBitmapResource(module, int(reinterpret_cast<UINT_PTR>(name)));
    cairo_surface_t* image = r ? DecodePng(r->png) : nullptr;
    if (!image)
        return nullptr;
    return static_cast<HBITMAP>(AddObject(Bitmap{image}));
}

BOOL DrawIcon(HDC dc, int x, int y, HICON icon) {
    return DrawIconEx(dc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL);
}

// Width and height 0 draw the icon at its own size.
BOOL DrawIconEx(HDC handle, int x, int y, HICON icon, int width, int height, UINT, HBRUSH, UINT) {
    auto dc = FindDeviceContext(handle);
    cairo_surface_t* image = IconSurface(icon);
    if (!dc || !image)
        return FALSE;
    int w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
    int dw = width ? width : w, dh = height ? height : h;
    Canvas cr = MakeCanvas(*dc);
    cairo_translate(cr.get(), x, y);
    cairo_scale(cr.get(), double(dw) / w, double(dh) / h);
    cairo_set_source_surface(cr.get(), image, 0, 0);
    cairo_paint(cr.get());
    return TRUE;
}

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int source_x, int source_y,
            DWORD rop) {
    return StretchBlt(dest, x, y, width, height, source, source_x, source_y, width, height, rop);
}

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int source_x,
                int source_y, int source_width, int source_height, DWORD rop) {
    auto d = FindDeviceContext(dest);
    auto s = FindDeviceContext(source);
    if (!d || !s || rop != SRCCOPY || source_width <= 0 || source_height <= 0)
        return FALSE;
    cairo_surface_flush(s->surface);
    Blit(*d, x, y, width, height, s->surface, source_x + s->origin.x, source_y + s->origin.y,
         double(width) / source_width, double(height) / source_height);
    return TRUE;
}
