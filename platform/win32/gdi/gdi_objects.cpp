/*
 * Keeps fonts, brushes, pens and bitmaps in one mutex-guarded table and hands out numbers cast to
 * handle types. The creation calls check or normalise their arguments and end in AddObject;
 * readers use FindObject, which returns shared ownership, so a deleted handle stops resolving at
 * once while its object lives until the last holder lets go. Handles not found in the table are
 * passed on to the module-picture bitmaps. Stock objects are built together on first need, stay in
 * the table and are left out of the live count.
 */
#include "platform/win32/gdi/gdi_objects.h"

#include <cstring>
#include <map>
#include <mutex>

#include "platform/win32/gdi/fonts.h"

namespace w32::gdi {
namespace {

struct Entry {
    std::shared_ptr<const Object> object;
    bool stock;
};

struct Table {
    // Guards the three fields below. It is not recursive, so nothing that calls AddObject may run
    // while it is held.
    std::mutex lock;
    std::map<uintptr_t, Entry> entries;
    // Far above the kernel family's handle numbers, which count up from the bottom; a bitmap
    // handle of theirs (LoadBitmapA) is told apart by its range.
    uintptr_t next = 0x40000000;
    size_t live = 0;  // objects and device contexts that are not stock
};

Table& Objects() {
    static Table table;
    return table;
}

// Deleter of the shared pointers in the table. A Bitmap holds a raw cairo pointer that the variant
// would not free by itself.
void Release(Object* object) {
    if (auto* bitmap = std::get_if<Bitmap>(object))
        cairo_surface_destroy(bitmap->surface);
    delete object;
}

struct Stock {
    // Slots the constructor does not set stay null, and GetStockObject returns them as null.
    HGDIOBJ objects[DEFAULT_GUI_FONT + 1] = {};
    Stock() {
        auto brush = [](COLORREF c) { return AddObject(Brush{false, c}, true); };
        objects[WHITE_BRUSH] = brush(RGB(255, 255, 255));
        objects[LTGRAY_BRUSH] = brush(RGB(192, 192, 192));
        objects[GRAY_BRUSH] = brush(RGB(128, 128, 128));
        objects[DKGRAY_BRUSH] = brush(RGB(64, 64, 64));
        objects[BLACK_BRUSH] = brush(RGB(0, 0, 0));
        objects[NULL_BRUSH] = AddObject(Brush{true, 0}, true);
        objects[WHITE_PEN] = AddObject(Pen{PS_SOLID, 1, RGB(255, 255, 255)}, true);
        objects[BLACK_PEN] = AddObject(Pen{PS_SOLID, 1, RGB(0, 0, 0)}, true);
        objects[NULL_PEN] = AddObject(Pen{PS_NULL, 1, 0}, true);
        // One font sits under three indexes, so those three requests return the same handle.
        HGDIOBJ gui = AddObject(Font{DialogLogFont()}, true);
        objects[ANSI_VAR_FONT] = gui;
        objects[SYSTEM_FONT] = gui;
        objects[DEFAULT_GUI_FONT] = gui;
    }
};

Stock& Stocks() {
    static Stock stock;
    return stock;
}

}  // namespace

HGDIOBJ AddObject(Object object, bool stock) {
    Table& t = Objects();
    std::shared_ptr<const Object> held(new Object(std::move(object)), Release);
    std::lock_guard guard(t.lock);
    uintptr_t number = t.next;
    // The counter moves up from 0x40000000 to 0x40000004 and so on, and a freed number is not put
    // back, so a stale handle does not find a newer object.
    t.next += 4;
    t.entries.emplace(number, Entry{std::move(held), stock});
    if (!stock)
        ++t.live;
    return reinterpret_cast<HGDIOBJ>(number);
}

std::shared_ptr<const Object> FindObject(HGDIOBJ handle) {
    // Must come before the lock: building the stock calls AddObject, which takes the same mutex.
    Stocks();
    {
        Table& t = Objects();
        std::lock_guard guard(t.lock);
        auto found = t.entries.find(reinterpret_cast<uintptr_t>(handle));
        if (found != t.entries.end())
            return found->second.object;
    }
    // The table lock is released by now, so it is not held together with the lock of the image
    // cache.
    return ResourceBitmap(handle);
}

void CountDeviceContext(int delta) {
    Table& t = Objects();
    std::lock_guard guard(t.lock);
    // A negative delta wraps in unsigned arithmetic and still subtracts: live 3 with delta -1
    // gives 2. Callers have to balance their calls.
    t.live += delta;
}

HFONT DefaultFont() {
    return static_cast<HFONT>(Stocks().objects[DEFAULT_GUI_FONT]);
}
HBRUSH DefaultBrush() {
    return static_cast<HBRUSH>(Stocks().objects[WHITE_BRUSH]);
}
HPEN DefaultPen() {
    return static_cast<HPEN>(Stocks().objects[BLACK_PEN]);
}

}  // namespace w32::gdi

using namespace w32::gdi;

size_t w32::GdiObjectCount() {
    Table& t = Objects();
    std::lock_guard guard(t.lock);
    return t.live;
}

HGDIOBJ GetStockObject(int object) {
    if (object < 0 || object > DEFAULT_GUI_FONT)
        return nullptr;
    return Stocks().objects[object];
}

// Deleting a stock object does nothing and succeeds. A device context that still has a deleted
// object selected draws with its default object instead.
BOOL DeleteObject(HGDIOBJ handle) {
    Stocks();
    {
        Table& t = Objects();
        std::lock_guard guard(t.lock);
        auto found = t.entries.find(reinterpret_cast<uintptr_t>(handle));
        if (found != t.entries.end()) {
            if (!found->second.stock) {
                // Drops the table's reference. If it was the last one, Release runs here under the
                // lock, which works because Release does not touch the table.
                t.entries.erase(found);
                --t.live;
            }
            return TRUE;
        }
    }
    return DeleteResourceBitmap(handle) ? TRUE : FALSE;
}

HFONT CreateFontIndirectA(const LOGFONTA* font) {
    if (!font)
        return nullptr;
    // The copy lets the last byte of the name be forced to zero without changing the caller's
    // struct, so later readers find an end to the name.
    LOGFONTA copy = *font;
    copy.lfFaceName[LF_FACESIZE - 1] = 0;
    return static_cast<HFONT>(AddObject(Font{copy}));
}

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strike_out, DWORD char_set, DWORD out_precision,
                  DWORD clip_precision, DWORD quality, DWORD pitch_and_family, LPCSTR face) {
    LOGFONTA f{};
    f.lfHeight = height;
    f.lfWidth = width;
    f.lfEscapement = escapement;
    f.lfOrientation = orientation;
    f.lfWeight = weight;
    f.lfItalic = BYTE(italic);
    f.lfUnderline = BYTE(underline);
    f.lfStrikeOut = BYTE(strike_out);
    f.lfCharSet = BYTE(char_set);
    f.lfOutPrecision = BYTE(out_precision);
    f.lfClipPrecision = BYTE(clip_precision);
    f.lfQuality = BYTE(quality);
    f.lfPitchAndFamily = BYTE(pitch_and_family);
    // The struct starts zeroed and at most LF_FACESIZE - 1 bytes are copied, so the name stays
    // terminated; a null face leaves it empty.
    if (face)
        strncpy(f.lfFaceName, face, LF_FACESIZE - 1);
    return CreateFontIndirectA(&f);
}

HBRUSH CreateSolidBrush(COLORREF color) {
    return static_cast<HBRUSH>(AddObject(Brush{false, color & 0xFFFFFF}));
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* brush) {
    if (!brush || (brush->lbStyle != BS_SOLID && brush->lbStyle != BS_NULL))
        return nullptr;
    return static_cast<HBRUSH>(AddObject(Brush{brush->lbStyle == BS_NULL, brush->lbColor}));
}

HPEN CreatePen(int style, int width, COLORREF color) {
    if (style < PS_SOLID || style > PS_NULL)
        return nullptr;
    // Width 0 or below becomes 1, and the mask drops the top byte of the colour, leaving the three
    // channels.
    return static_cast<HPEN>(AddObject(Pen{style, width < 1 ? 1 : width, color & 0xFFFFFF}));
}

int GetObjectA(HGDIOBJ handle, int size, LPVOID out) {
    auto object = FindObject(handle);
    if (!object)
        return 0;
    // With a null buffer the needed size is returned; a buffer smaller than that gets 0 and no
    // bytes; otherwise the whole struct is copied and its size returned.
    auto copy = [&](const auto& value) {
        int n = int(sizeof(value));
        if (!out)
            return n;
        if (size < n)
            return 0;
        memcpy(out, &value, n);
        return n;
    };
    if (auto* font = As<Font>(object))
        return copy(font->log);
    if (auto* brush = As<Brush>(object))
        return copy(LOGBRUSH{brush->hollow ? BS_NULL : BS_SOLID, brush->color, 0});
    if (auto* bitmap = As<Bitmap>(object)) {
        BITMAP b{};
        b.bmWidth = cairo_image_surface_get_width(bitmap->surface);
        b.bmHeight = cairo_image_surface_get_height(bitmap->surface);
        b.bmWidthBytes = cairo_image_surface_get_stride(bitmap->surface);
        b.bmPlanes = 1;
        b.bmBitsPixel = 32;
        return copy(b);
    }
    return 0;
}
