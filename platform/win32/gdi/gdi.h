// The drawing family: device contexts, fonts, brushes, pens, bitmaps and icons, text and shapes.
// Drawing goes to cairo surfaces; text is laid out by pango with real fonts.
#pragma once

#include <cstddef>

#include "platform/win32/gdi/gdi_types.h"
#include "platform/win32/resources/resource_calls.h"  // LoadIconA, LoadBitmapA

// Counts the terminator, so a face name has at most 31 characters.
constexpr int LF_FACESIZE = 32;

// Describes a font a caller wants. Layouts are built from the height, weight, italic, underline,
// strikeout and pitch; width, escapement, orientation, character set and face name have no effect
// on them in fonts.cpp.
struct LOGFONTA {
    LONG lfHeight;  // < 0: character height in pixels; > 0: cell height; 0: the default
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    // Drawn bold from 600 up and normal below; MeasureFont reports 0 as FW_NORMAL.
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    // The pitch sits in the low two bits, the family above them.
    BYTE lfPitchAndFamily;
    CHAR lfFaceName[LF_FACESIZE];
};
using LPLOGFONTA = LOGFONTA*;

constexpr LONG FW_NORMAL = 400;
constexpr LONG FW_BOLD = 700;
// Compare it with the pitch bits only: a byte of 0x31 still means fixed pitch, as 0x31 & 3 is 1.
constexpr BYTE FIXED_PITCH = 1;

// Filled by MeasureFont in pixels. External leading, overhang and character set are not set there
// and stay 0.
struct TEXTMETRICA {
    // Equals tmAscent plus tmDescent after each was rounded.
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    // Averaged over the letters A to Z and a to z, not over the whole character set.
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    BYTE tmFirstChar;
    BYTE tmLastChar;
    BYTE tmDefaultChar;
    BYTE tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    // Copied from the font that was asked for, not read from the family pango uses.
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};
using LPTEXTMETRICA = TEXTMETRICA*;

struct LOGBRUSH {
    UINT lbStyle;
    COLORREF lbColor;
    // Pointer-sized, so the size of the struct follows the platform: 16 bytes where pointers take
    // 8.
    ULONG_PTR lbHatch;
};

struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    // The step from one row to the next, which can include padding; walk rows by this and not by
    // width times pixel size.
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
};

// Stock objects.
constexpr int WHITE_BRUSH = 0;
// These numbers, up to DEFAULT_GUI_FONT, are arguments for GetStockObject and not handles. The
// gaps are Win32's own numbering and must stay.
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int HOLLOW_BRUSH = NULL_BRUSH;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
constexpr int ANSI_VAR_FONT = 12;
constexpr int SYSTEM_FONT = 13;
constexpr int DEFAULT_GUI_FONT = 17;

// Pen styles.
constexpr int PS_SOLID = 0;
constexpr int PS_DASH = 1;
constexpr int PS_DOT = 2;
// A pen that draws no line, unlike a pen in the background's colour.
constexpr int PS_NULL = 5;

// Brush styles.
constexpr UINT BS_SOLID = 0;
// A brush that fills nothing. BrushColor has no colour to give for a hollow brush and returns
// false.
constexpr UINT BS_NULL = 1;
constexpr UINT BS_HOLLOW = BS_NULL;

// Background modes.
constexpr int TRANSPARENT = 1;
// The mode a new device context starts with. Both modes are nonzero, which leaves 0 as SetBkMode's
// answer for an unknown handle.
constexpr int OPAQUE = 2;

// GetDeviceCaps.
constexpr int HORZRES = 8;
// HORZRES and VERTRES give the size of the context's surface, so for a memory context that of its
// selected bitmap.
constexpr int VERTRES = 10;
// Answered with 32, the depth of the ARGB32 surfaces that bitmaps here are made of.
constexpr int BITSPIXEL = 12;
// Both axes are answered with kDotsPerInch, 96, whatever the context.
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;

// Raster operations of BitBlt.
constexpr DWORD SRCCOPY = 0x00CC0020;

// DrawTextA.
constexpr UINT DT_TOP = 0x0000;
// Left and top are 0, so a bit test cannot find them; they hold when no other alignment bit is
// set.
constexpr UINT DT_LEFT = 0x0000;
constexpr UINT DT_CENTER = 0x0001;
constexpr UINT DT_RIGHT = 0x0002;
constexpr UINT DT_VCENTER = 0x0004;
constexpr UINT DT_BOTTOM = 0x0008;
constexpr UINT DT_WORDBREAK = 0x0010;
constexpr UINT DT_SINGLELINE = 0x0020;
constexpr UINT DT_EXPANDTABS = 0x0040;
constexpr UINT DT_NOCLIP = 0x0100;
// Measures instead of drawing and writes the result into the rectangle, which is why DrawTextA
// takes a writable one.
constexpr UINT DT_CALCRECT = 0x0400;
// Leaves "&" as an ordinary character. DT_HIDEPREFIX differs: the "&" still goes, only the
// underline is left out.
constexpr UINT DT_NOPREFIX = 0x0800;
constexpr UINT DT_PATH_ELLIPSIS = 0x4000;
constexpr UINT DT_END_ELLIPSIS = 0x8000;
constexpr UINT DT_HIDEPREFIX = 0x00100000;

// DrawEdge.
constexpr UINT BDR_RAISEDOUTER = 0x0001;
constexpr UINT BDR_SUNKENOUTER = 0x0002;
constexpr UINT BDR_RAISEDINNER = 0x0004;
constexpr UINT BDR_SUNKENINNER = 0x0008;
// An edge is one outer and one inner line: raised is 1 | 4 = 5, sunken 2 | 8 = 10, etched 2 | 4 =
// 6 and bump 1 | 8 = 9.
constexpr UINT EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER;
constexpr UINT EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER;
constexpr UINT EDGE_ETCHED = BDR_SUNKENOUTER | BDR_RAISEDINNER;
constexpr UINT EDGE_BUMP = BDR_RAISEDOUTER | BDR_SUNKENINNER;
constexpr UINT BF_LEFT = 0x0001;
constexpr UINT BF_TOP = 0x0002;
constexpr UINT BF_RIGHT = 0x0004;
constexpr UINT BF_BOTTOM = 0x0008;
constexpr UINT BF_RECT = BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM;
constexpr UINT BF_MIDDLE = 0x0800;
// Shrinks the caller's rectangle to the area inside the edge, so DrawEdge cannot take it as const.
constexpr UINT BF_ADJUST = 0x2000;

// DrawIconEx.
constexpr UINT DI_NORMAL = 0x0003;

// System colours (the classic scheme).
constexpr int COLOR_SCROLLBAR = 0;
// The numbers index the colour table in colors.cpp, so its order must follow them exactly.
constexpr int COLOR_BACKGROUND = 1;
constexpr int COLOR_ACTIVECAPTION = 2;
constexpr int COLOR_INACTIVECAPTION = 3;
constexpr int COLOR_MENU = 4;
// Passed as a brush handle, an index goes in plus one: COLOR_WINDOW + 1 is 6, and BrushColor takes
// entry 5, white. The plus one keeps index 0 apart from a null brush.
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWFRAME = 6;
constexpr int COLOR_MENUTEXT = 7;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_CAPTIONTEXT = 9;
constexpr int COLOR_ACTIVEBORDER = 10;
constexpr int COLOR_INACTIVEBORDER = 11;
constexpr int COLOR_APPWORKSPACE = 12;
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_HIGHLIGHTTEXT = 14;
constexpr int COLOR_BTNFACE = 15;
// A second name for the same entry, so it adds none to the table; the other 3D aliases work alike.
constexpr int COLOR_3DFACE = COLOR_BTNFACE;
constexpr int COLOR_BTNSHADOW = 16;
constexpr int COLOR_3DSHADOW = COLOR_BTNSHADOW;
constexpr int COLOR_GRAYTEXT = 17;
constexpr int COLOR_BTNTEXT = 18;
constexpr int COLOR_INACTIVECAPTIONTEXT = 19;
constexpr int COLOR_BTNHIGHLIGHT = 20;
constexpr int COLOR_3DHILIGHT = COLOR_BTNHIGHLIGHT;
constexpr int COLOR_3DDKSHADOW = 21;
constexpr int COLOR_3DLIGHT = 22;
constexpr int COLOR_INFOTEXT = 23;
// The highest index, and it sizes the colour table. A colour added after it must take its place
// there, or GetSysColor answers 0 for it.
constexpr int COLOR_INFOBK = 24;

// Text alignment of TextOutA.
constexpr UINT TA_LEFT = 0;
constexpr UINT TA_RIGHT = 2;
// Includes the bit of TA_RIGHT, as TA_BASELINE (24) includes that of TA_BOTTOM (8). Mask the whole
// field and compare: (align & 6) == TA_CENTER, not align & TA_RIGHT.
constexpr UINT TA_CENTER = 6;
constexpr UINT TA_TOP = 0;
constexpr UINT TA_BOTTOM = 8;
constexpr UINT TA_BASELINE = 24;

extern "C" {
W32API HFONT CreateFontIndirectA(const LOGFONTA* font);
W32API HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight,
                         DWORD italic, DWORD underline, DWORD strike_out, DWORD char_set,
                         DWORD out_precision, DWORD clip_precision, DWORD quality,
                         DWORD pitch_and_family, LPCSTR face);
W32API HBRUSH CreateSolidBrush(COLORREF color);
W32API HBRUSH CreateBrushIndirect(const LOGBRUSH* brush);
W32API HPEN CreatePen(int style, int width, COLORREF color);
// The context is not consulted: the bitmap is 32-bit for any dc. A width or height of 0 or less
// returns null.
W32API HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
W32API HGDIOBJ GetStockObject(int object);
W32API BOOL DeleteObject(HGDIOBJ object);
W32API int GetObjectA(HGDIOBJ object, int size, LPVOID out);
// Returns the object replaced, to be selected back later. Null means an unknown context or object,
// or a bitmap offered to a window's context; it is also the answer for a memory context's first
// bitmap.
W32API HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
W32API HGDIOBJ GetCurrentObject(HDC dc, UINT type);

// Select a bitmap before drawing: until then the surface is one pixel.
W32API HDC CreateCompatibleDC(HDC dc);
W32API BOOL DeleteDC(HDC dc);
W32API int GetDeviceCaps(HDC dc, int index);
W32API int SaveDC(HDC dc);
// A positive number is a level SaveDC returned, a negative one counts back from the latest, so -1
// undoes the last save.
W32API BOOL RestoreDC(HDC dc, int saved);

W32API COLORREF SetTextColor(HDC dc, COLORREF color);
W32API COLORREF GetTextColor(HDC dc);
W32API COLORREF SetBkColor(HDC dc, COLORREF color);
W32API COLORREF GetBkColor(HDC dc);
W32API int SetBkMode(HDC dc, int mode);
W32API int GetBkMode(HDC dc);
W32API UINT SetTextAlign(HDC dc, UINT align);

W32API BOOL GetTextMetricsA(HDC dc, LPTEXTMETRICA metrics);
W32API BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int length, LPSIZE size);
W32API int DrawTextA(HDC dc, LPCSTR text, int length, LPRECT rect, UINT format);
W32API BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int length);

W32API BOOL MoveToEx(HDC dc, int x, int y, LPPOINT previous);
W32API BOOL LineTo(HDC dc, int x, int y);
W32API BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
W32API BOOL Ellipse(HDC dc, int left, int top, int right, int bottom);
W32API BOOL Polygon(HDC dc, const POINT* points, int count);
W32API COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);
W32API COLORREF GetPixel(HDC dc, int x, int y);
W32API BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int source_x,
                   int source_y, DWORD rop);
W32API BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int source_x,
                       int source_y, int source_width, int source_height, DWORD rop);
// Returns 2 while some area is left, 1 when the clip is empty and 0 for an unknown handle. The
// rectangle is in logical coordinates.
W32API int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);

// Rectangle helpers (user family in the platform, kept beside the geometry here).
W32API BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom);
W32API BOOL SetRectEmpty(LPRECT rect);
W32API BOOL CopyRect(LPRECT dest, const RECT* source);
W32API BOOL InflateRect(LPRECT rect, int dx, int dy);
W32API BOOL OffsetRect(LPRECT rect, int dx, int dy);
W32API BOOL IsRectEmpty(const RECT* rect);
// By Win32's rule the right and bottom edges lie outside: a rectangle from 0 to 10 holds x = 9 but
// not x = 10.
W32API BOOL PtInRect(const RECT* rect, POINT point);
W32API BOOL IntersectRect(LPRECT dest, const RECT* a, const RECT* b);
W32API BOOL UnionRect(LPRECT dest, const RECT* a, const RECT* b);
W32API BOOL EqualRect(const RECT* a, const RECT* b);

// Filled and framed rectangles, edges and icons (user family in the platform, drawing here).
W32API int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
W32API int FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
W32API BOOL DrawFocusRect(HDC dc, const RECT* rect);
W32API BOOL DrawEdge(HDC dc, LPRECT rect, UINT edge, UINT flags);
W32API BOOL DrawIcon(HDC dc, int x, int y, HICON icon);
W32API BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int width, int height, UINT step,
                       HBRUSH flicker_free, UINT flags);
// An index outside the table gives 0, which cannot be told from black.
W32API DWORD GetSysColor(int index);
// The brush is shared by all callers and stays alive, so a caller does not delete it. An index
// outside the table gives null.
W32API HBRUSH GetSysColorBrush(int index);
W32API BOOL DestroyIcon(HICON icon);
}

namespace w32 {

// Fonts, brushes, pens, bitmaps and device contexts alive now, stock objects not counted.
W32API size_t GdiObjectCount();

}  // namespace w32
