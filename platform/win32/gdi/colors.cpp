#include "platform/win32/gdi/colors.h"

#include <array>
#include <mutex>

#include "platform/win32/gdi/gdi_objects.h"

namespace {

constexpr std::array<COLORREF, COLOR_INFOBK + 1> kClassic = {
    RGB(192, 192, 192),  // COLOR_SCROLLBAR
    RGB(0, 128, 128),    // COLOR_BACKGROUND
    RGB(0, 0, 128),      // COLOR_ACTIVECAPTION
    RGB(128, 128, 128),  // COLOR_INACTIVECAPTION
    RGB(192, 192, 192),  // COLOR_MENU
    RGB(255, 255, 255),  // COLOR_WINDOW
    RGB(0, 0, 0),        // COLOR_WINDOWFRAME
    RGB(0, 0, 0),        // COLOR_MENUTEXT
    RGB(0, 0, 0),        // COLOR_WINDOWTEXT
    RGB(255, 255, 255),  // COLOR_CAPTIONTEXT
    RGB(192, 192, 192),  // COLOR_ACTIVEBORDER
    RGB(192, 192, 192),  // COLOR_INACTIVEBORDER
    RGB(128, 128, 128),  // COLOR_APPWORKSPACE
    RGB(0, 0, 128),      // COLOR_HIGHLIGHT
    RGB(255, 255, 255),  // COLOR_HIGHLIGHTTEXT
    RGB(192, 192, 192),  // COLOR_BTNFACE
    RGB(128, 128, 128),  // COLOR_BTNSHADOW
    RGB(128, 128, 128),  // COLOR_GRAYTEXT
    RGB(0, 0, 0),        // COLOR_BTNTEXT
    RGB(192, 192, 192),  // COLOR_INACTIVECAPTIONTEXT
    RGB(255, 255, 255),  // COLOR_BTNHIGHLIGHT
    RGB(0, 0, 0),        // COLOR_3DDKSHADOW
    RGB(223, 223, 223),  // COLOR_3DLIGHT
    RGB(0, 0, 0),        // COLOR_INFOTEXT
    RGB(255, 255, 225),  // COLOR_INFOBK
};

}  // namespace

namespace w32::gdi {

bool BrushColor(HBRUSH brush, COLORREF& color) {
    auto index = reinterpret_cast<uintptr_t>(brush);
    if (index >= 1 && index <= kClassic.size()) {
        color = kClassic[index - 1];
        return true;
    }
    auto* b = As<Brush>(FindObject(brush));
    if (!b || b->hollow)
        return false;
    color = b->color;
    return true;
}

}  // namespace w32::gdi

DWORD GetSysColor(int index) {
    return index >= 0 && size_t(index) < kClassic.size() ? kClassic[index] : 0;
}

// One brush per colour, made on first use and never deleted, like the stock objects.
HBRUSH GetSysColorBrush(int index) {
    if (index < 0 || size_t(index) >= kClassic.size())
        return nullptr;
    static std::mutex lock;
    static std::array<HBRUSH, kClassic.size()> brushes{};
    std::lock_guard guard(lock);
    if (!brushes[index])
        brushes[index] =
            static_cast<HBRUSH>(w32::gdi::AddObject(w32::gdi::Brush{false, kClassic[index]}, true));
    return brushes[index];
}
