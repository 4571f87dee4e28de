// Where windows draw: one image per top-level window, the size of the window, on which the
// window and its children paint their parts.
#pragma once

#include <cairo.h>

#include "platform/win32/user/user.h"

namespace w32::user {

// Marks the window and its descendants as needing WM_PAINT (and the erase first) and wakes
// their threads, as a change of what they show: the tree's revision grows. With the window
// table's lock held or not.
void MarkForPaint(HWND window, bool erase);
// The tree's revision grows and its listener is told (window_tree.cpp). With the window
// table's lock held or not.
void NoteTreeChange();
// The image of a top-level window, made or remade at the window's size (a new image makes
// the whole tree need painting). The caller holds a reference of its own when it keeps it.
cairo_surface_t* SurfaceOf(HWND top_level);
void ForgetSurface(HWND window);
// Paints the window and everything in it now (WM_NCPAINT, WM_ERASEBKGND, WM_PAINT, sent),
// parents before children and lower windows before upper ones.
void PaintTree(HWND window);
// The classic frame, caption and edges of a window, as DefWindowProc draws them.
void DrawNonClient(HWND window);

}  // namespace w32::user
