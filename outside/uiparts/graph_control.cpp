/*
 * Keeps the recent values of each graph window and draws them as a curve over a grid. Every window
 * owns a Graph, created in WM_NCCREATE, reached through GWLP_USERDATA and deleted in WM_NCDESTROY.
 * Adding a value or changing the look only updates that state and invalidates the window; the
 * drawing waits for WM_PAINT.
 */
#include "outside/uiparts/graph_control.h"

#include <algorithm>
#include <deque>
#include <vector>

#include "outside/uiparts/control_class.h"

namespace {

constexpr COLORREF kBackground = RGB(0, 0, 0);
constexpr COLORREF kGrid = RGB(0, 96, 48);
constexpr int kGridStep = 12;

struct Graph {
    // Starts full of zeros, and each added value pushes one out, so the size stays at
    // kGraphValues; Paint() indexes the deque on that assumption.
    std::deque<int> values = std::deque<int>(kGraphValues, 0);
    COLORREF colour = RGB(0, 255, 0);
    bool filled = false;
};

Graph* GraphOf(HWND window) {
    return reinterpret_cast<Graph*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

void Paint(HWND window, const Graph& g) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    RECT r;
    GetClientRect(window, &r);
    HBRUSH background = CreateSolidBrush(kBackground);
    FillRect(dc, &r, background);
    DeleteObject(background);

    HPEN grid = CreatePen(PS_SOLID, 1, kGrid);
    HGDIOBJ old = SelectObject(dc, grid);
    // The grid is laid from the right and bottom edges, so a partial cell falls at the left or
    // top.
    for (int x = r.right - 1; x >= 0; x -= kGridStep) {
        MoveToEx(dc, x, 0, nullptr);
        LineTo(dc, x, r.bottom);
    }
    for (int y = r.bottom - 1; y >= 0; y -= kGridStep) {
        MoveToEx(dc, 0, y, nullptr);
        LineTo(dc, r.right, y);
    }

    // A peak of 80 is drawn against 100, a peak of 250 against 250. The floor of 100 also keeps
    // the division by top below from dividing by zero.
    const int top = std::max(100, *std::max_element(g.values.begin(), g.values.end()));
    const int width = r.right - r.left, height = r.bottom - r.top;
    std::vector<POINT> curve;
    for (int i = 0; i < kGraphValues; ++i) {
        // Negative values are drawn as 0. Index 0 lands at x 0 and index 59 at width - 1; with a
        // height of 101 and a top of 100, the value 25 lands at y = 101 - 1 - 25 * 100 / 100 = 75.
        const int v = std::clamp(g.values[i], 0, top);
        curve.push_back(
            {i * (width - 1) / (kGraphValues - 1), height - 1 - v * (height - 1) / top});
    }
    HPEN pen = CreatePen(PS_SOLID, 1, g.colour);
    SelectObject(dc, pen);
    if (g.filled) {
        HBRUSH fill = CreateSolidBrush(g.colour);
        HGDIOBJ oldBrush = SelectObject(dc, fill);
        std::vector<POINT> area = curve;
        // The two bottom corners turn the curve into a closed area, since Polygon joins the last
        // point to the first.
        area.push_back({width - 1, height - 1});
        area.push_back({0, height - 1});
        Polygon(dc, area.data(), static_cast<int>(area.size()));
        SelectObject(dc, oldBrush);
        DeleteObject(fill);
    } else {
        MoveToEx(dc, curve.front().x, curve.front().y, nullptr);
        for (const POINT& p : curve)
            LineTo(dc, p.x, p.y);
    }
    // A pen must not be deleted while it is selected, so the DC's original pen goes back before
    // both of ours are deleted.
    SelectObject(dc, old);
    DeleteObject(pen);
    DeleteObject(grid);
    EndPaint(window, &ps);
}

LRESULT GraphProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    Graph* g = GraphOf(window);
    switch (message) {
        case WM_NCCREATE:
            SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new Graph));
            return TRUE;
        case WM_NCDESTROY:
            delete g;
            SetWindowLongPtrA(window, GWLP_USERDATA, 0);
            return 0;
        case GRAPH_ADDVALUE:
            g->values.pop_front();
            g->values.push_back(static_cast<int>(wparam));
            InvalidateRect(window, nullptr, FALSE);
            return 0;
        case GRAPH_GETVALUE:
            // The newest value is at the back: with 60 kept, wParam 0 reads index 59 and wParam 59
            // reads index 0.
            return wparam < g->values.size() ? g->values[g->values.size() - 1 - wparam] : 0;
        case GRAPH_SETCOLOR:
            g->colour = static_cast<COLORREF>(wparam & 0xFFFFFF);
            InvalidateRect(window, nullptr, FALSE);
            return 0;
        case GRAPH_SETFILLED:
            g->filled = wparam == 1;
            InvalidateRect(window, nullptr, FALSE);
            return 0;
        case WM_PAINT:
            Paint(window, *g);
            return 0;
        // Paint() fills the whole client area itself, so claiming the erase as done avoids a flash
        // of background between frames.
        case WM_ERASEBKGND:
            return 1;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

}  // namespace

BOOL RegisterGraphClass(HINSTANCE module) {
    return uiparts::RegisterControlClass(module, kGraphClassName, GraphProc);
}
