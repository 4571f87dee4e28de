/*
 * Decodes the PNG data of module icons and bitmaps into cairo surfaces, and paints icons or
 * another device context's pixels onto a context. The lookups ask the resource side for the
 * picture on each call, then consult one mutex-guarded cache, which drops its entry once the
 * picture is gone. Icon surfaces stay owned by the cache and come out as raw pointers, while
 * bitmaps come out as shared objects that outlive their cache entry for as long as they are held.
 */
#include "platform/win32/gdi/image_surfaces.h"

#include <cstring>
#include <map>
#include <mutex>

#include "platform/win32/gdi/device_context.h"
#include "platform/win32/gdi/gdi_objects.h"
#include "platform/win32/resources/resource_calls.h"

namespace w32::gdi {
namespace {

struct PngReader {
    std::span<const unsigned char> bytes;
    size_t offset = 0;
};

// Delivers the full length or an error, with no short reads. Offset stays within the data, so the
// subtraction cannot wrap: with 10 bytes, offset 8 and a request for 4, the 2 left are too few.
cairo_status_t ReadPng(void* closure, unsigned char* data, unsigned int length) {
    auto* r = static_cast<PngReader*>(closure);
    if (r->bytes.size() - r->offset < length)
        return CAIRO_STATUS_READ_ERROR;
    memcpy(data, r->bytes.data() + r->offset, length);
    r->offset += length;
    return CAIRO_STATUS_SUCCESS;
}

// The decoded images of the icon and bitmap handles the kernel family hands out for module
// pictures, kept while the handle (and its module) lives.
struct Decoded {
    std::mutex lock;
    std::map<HICON, cairo_surface_t*> icons;
    std::map<HGDIOBJ, std::shared_ptr<const Object>> bitmaps;
    // Icons are raw surfaces and need freeing by hand; the bitmaps free theirs through their
    // shared pointers' deleter.
    ~Decoded() {
        for (auto& [icon, image] : icons)
            cairo_surface_destroy(image);
    }
};

Decoded& Images() {
    static Decoded decoded;
    return decoded;
}

void Blit(const DeviceContext& dest, int x, int y, int width, int height, cairo_surface_t* source,
          double sx, double sy, double scale_x, double scale_y) {
    Canvas cr = MakeCanvas(dest);
    // The clip is set before translating and scaling, while the rectangle is still in the target's
    // own coordinates.
    cairo_rectangle(cr.get(), x, y, width, height);
    cairo_clip(cr.get());
    cairo_translate(cr.get(), x, y);
    cairo_scale(cr.get(), scale_x, scale_y);
    // The offset counts in scaled units: with sx 5 and scale 2 the image starts 10 target pixels
    // left of x, which puts source column 5 at x.
    cairo_set_source_surface(cr.get(), source, -sx, -sy);
    // Belongs to the pattern that the line above has just created, so it has to follow it. Nearest
    // keeps enlarged pixels hard-edged.
    cairo_pattern_set_filter(cairo_get_source(cr.get()), CAIRO_FILTER_NEAREST);
    cairo_paint(cr.get());
}

}  // namespace

cairo_surface_t* DecodePng(std::span<const unsigned char> png) {
    PngReader reader{png};
    cairo_surface_t* s = cairo_image_surface_create_from_png_stream(ReadPng, &reader);
    // Cairo reports failure through an error surface and not a null pointer, so the status
    // decides, and the error surface is released too.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    return s;
}

// The returned surface belongs to the cache: callers must not destroy it, and it goes away when a
// later lookup finds the icon gone.
cairo_surface_t* IconSurface(HICON icon) {
    const ImageResource* picture = IconImage(icon);
    Decoded& d = Images();
    std::lock_guard guard(d.lock);
    auto found = d.icons.find(icon);
    if (!picture) {
        if (found != d.icons.end()) {
            cairo_surface_destroy(found->second);
            d.icons.erase(found);
        }
        return nullptr;
    }
    if (found != d.icons.end())
        return found->second;
    cairo_surface_t* image = DecodePng(picture->png);
    // A failed decode is not remembered, so the next call tries again.
    if (image)
        d.icons.emplace(icon, image);
    return image;
}

std::shared_ptr<const Object> ResourceBitmap(HGDIOBJ handle) {
    const ImageResource* picture = BitmapImage(static_cast<HBITMAP>(handle));
    Decoded& d = Images();
    std::lock_guard guard(d.lock);
    if (!picture) {
        d.bitmaps.erase(handle);
        return nullptr;
    }
    // Indexing inserts an empty slot for a new handle, which is why a failed decode below has to
    // erase it again.
    auto& object = d.bitmaps[handle];
    if (!object) {
        cairo_surface_t* image = DecodePng(picture->png);
        if (!image) {
            d.bitmaps.erase(handle);
            return nullptr;
        }
        object = std::shared_ptr<const Object>(new Object(Bitmap{image}), [](const Object* o) {
            cairo_surface_destroy(std::get<Bitmap>(*o).surface);
            delete o;
        });
    }
    return object;
}

bool DeleteResourceBitmap(HGDIOBJ handle) {
    {
        Decoded& d = Images();
        std::lock_guard guard(d.lock);
        // Drops the cache's reference; whoever still holds the shared object keeps the image. The
        // lock ends with this block, before the handle itself is deleted.
        d.bitmaps.erase(handle);
    }
    return DeleteBitmapHandle(static_cast<HBITMAP>(handle));
}

}  // namespace w32::gdi

using namespace w32::gdi;

// Icons of module resources are shared for the module's life, so destroying one does nothing.
BOOL DestroyIcon(HICON icon) {
    return w32::IconImage(icon) ? TRUE : FALSE;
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
    // The two sizes fall back separately: a 16 by 16 icon with width 0 and height 32 is drawn 16
    // by 32.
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
    // Plain copying is the one raster operation accepted. Positive source sizes also protect the
    // divisions that give the scale.
    if (!d || !s || rop != SRCCOPY || source_width <= 0 || source_height <= 0)
        return FALSE;
    cairo_surface_flush(s->surface);
    // Source coordinates are relative to the source context; adding its origin turns them into
    // positions on the surface.
    Blit(*d, x, y, width, height, s->surface, source_x + s->origin.x, source_y + s->origin.y,
         double(width) / source_width, double(height) / source_height);
    return TRUE;
}
