// The progress bar class: a range, a position and a step, drawn as blocks.
#include <algorithm>

#include "platform/win32/user/controls/control_classes.h"
#include "platform/win32/user/controls/control_state.h"

namespace w32::user {
namespace {

// Move keeps position within low and high, so a change to either bound has to be followed by a
// call to it.
struct ProgressState {
    int low = 0;
    int high = 100;
    int position = 0;
    int step = 10;
};

// Returns the position before the move, which the position messages pass on as their result. A
// move that changes nothing causes no repaint.
LRESULT Move(HWND bar, ProgressState& s, int position) {
    int previous = s.position;
    // std::clamp needs its bounds in order. If high is below low, the position is held at low.
    s.position = std::clamp(position, s.low, std::max(s.low, s.high));
    if (s.position != previous)
        InvalidateRect(bar, nullptr, TRUE);
    return previous;
}

void Paint(HWND bar, const ProgressState& s) {
    ControlPaint paint(bar, WM_CTLCOLORSTATIC);
    HDC dc = paint.dc();
    RECT r = paint.client();
    DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
    InflateRect(&r, -1, -1);
    // At least 1, so that an empty range does not divide by zero.
    int span = std::max(1, s.high - s.low);
    // The product is taken in 64 bits, as a wide range would overflow an int. A width of 196 at
    // position 25 of 0 to 100 gives 49.
    int filled = int((long long)(r.right - r.left) * (s.position - s.low) / span);
    if (GetWindowLongA(bar, GWL_STYLE) & PBS_SMOOTH) {
        Fill(dc, RECT{r.left, r.top, r.left + filled, r.bottom}, COLOR_HIGHLIGHT);
        return;
    }
    // Blocks are two thirds as wide as the bar is high, with gaps of 2. At height 12 they are 8
    // wide and start every 10 pixels, so a fill of 49 draws five. The last may reach past the fill
    // but is cut at the right edge.
    int block = std::max<LONG>(2, (r.bottom - r.top) * 2 / 3);
    for (int x = r.left; x < r.left + filled; x += block + 2)
        Fill(dc, RECT{x, r.top, std::min<LONG>(x + block, r.right), r.bottom}, COLOR_HIGHLIGHT);
}

LRESULT ProgressProc(HWND bar, UINT message, WPARAM wparam, LPARAM lparam) {
    auto s = StateOf<ProgressState>(bar);
    if (!s)
        return 0;
    switch (message) {
        case PBM_SETRANGE:
        case PBM_SETRANGE32: {
            // Taken before the bounds are overwritten; each keeps only its low 16 bits in the
            // result.
            LRESULT previous = MAKELONG(WORD(s->low), WORD(s->high));
            if (message == PBM_SETRANGE) {
                s->low = LOWORD(UINT_PTR(lparam));
                s->high = HIWORD(UINT_PTR(lparam));
            } else {
                s->low = int(wparam);
                s->high = int(lparam);
            }
            // Pulls the position into the new range. The repaint after it is unconditional because
            // an unchanged position now fills a different share of the bar.
            Move(bar, *s, s->position);
            InvalidateRect(bar, nullptr, TRUE);
            return previous;
        }
        case PBM_GETRANGE:
            return wparam ? s->low : s->high;
        case PBM_SETPOS:
            return Move(bar, *s, int(wparam));
        case PBM_DELTAPOS:
            return Move(bar, *s, s->position + int(wparam));
        case PBM_SETSTEP: {
            int previous = s->step;
            s->step = int(wparam);
            return previous;
        }
        case PBM_STEPIT: {
            // Past the end the bar starts over, as the platform's does.
            int next = s->position + s->step;
            // With a range of 0 to 100, a step of 10 from 95 gives 105 and so lands on 5. A result
            // still out of range is clamped by Move.
            if (next > s->high)
                next = s->low + (next - s->high);
            return Move(bar, *s, next);
        }
        case PBM_GETPOS:
            return s->position;
        case WM_PAINT:
            Paint(bar, *s);
            return 0;
        case WM_ERASEBKGND:
            return 1;
        default:
            break;
    }
    return DefWindowProcA(bar, message, wparam, lparam);
}

}  // namespace

WindowClass ProgressClass() {
    return WindowClass{PROGRESS_CLASSA, 0, ProgressProc};
}

}  // namespace w32::user
