// The graph control (class "orvuigraph"): the last values it was given, one a second, drawn
// as a curve from right (newest) to left on a dark grid.
#pragma once

#include "outside/uiparts/uiparts_api.h"
#include "platform/win32/windows.h"

constexpr const char* kGraphClassName = "orvuigraph";

// Adds one value (wParam) at the right; the oldest leaves at the left.
constexpr UINT GRAPH_ADDVALUE = 0x401;
// The value added wParam seconds ago (0: the newest); 0 beyond those kept.
constexpr UINT GRAPH_GETVALUE = 0x403;
// The curve's colour (wParam, 0xBBGGRR).
constexpr UINT GRAPH_SETCOLOR = 0x402;
// wParam 1: the area under the curve is filled; 0: the curve alone.
constexpr UINT GRAPH_SETFILLED = 0x404;

// How many values the graph keeps; its scale is 0 to 100 or the largest kept, if larger.
constexpr int kGraphValues = 60;

// Registers the class for the module; TRUE also when it was registered before.
UIPARTS_API BOOL RegisterGraphClass(HINSTANCE module);
