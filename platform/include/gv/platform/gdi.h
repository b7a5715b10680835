// The stand-in for the graphics device interface: device contexts, bitmaps
// with their bits, selecting a bitmap into a context, and device-independent
// bits (DIBs) to and from a context's bitmap. Only what images and pictures
// call. Handles are 32-bit tokens (never pointers), so they cross automation
// interfaces as `long`; 0 is no handle.
//
// The desktop is a 32-bit display: its context makes 32-bit compatible
// bitmaps. A new memory context holds a 1 x 1 monochrome bitmap until
// another is selected into it, as on the desktop systems this mirrors. A
// bitmap may be selected into one context at a time. Every function is
// thread-safe.
#pragma once

#include "gv/platform/types.h"

typedef LONG HANDLE;
typedef HANDLE HGDIOBJ;
typedef HANDLE HDC;
typedef HANDLE HBITMAP;
typedef HANDLE HPALETTE;
typedef HANDLE HWND;
typedef int32_t BOOL;

struct BITMAP {
  LONG bmType;        // 0
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;  // bytes per row: rows are padded to an even length
  WORD bmPlanes;      // 1
  WORD bmBitsPixel;   // 1, 4, 8, 16, 24 or 32
  void* bmBits;       // null: the bits are reached through GetBitmapBits
};

struct BITMAPINFOHEADER {
  DWORD biSize;  // 40
  LONG biWidth;
  LONG biHeight;  // > 0: rows bottom-up; < 0: rows top-down
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};

struct RGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
};

struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];  // the colour table of 1-, 4- and 8-bit DIBs follows
};

constexpr DWORD BI_RGB = 0;
constexpr UINT DIB_RGB_COLORS = 0;
constexpr UINT OBJ_BITMAP = 7;

extern "C" {
GV_PLATFORM_API HWND GetDesktopWindow();
// The display context of a window (the desktop's for 0 or the desktop).
GV_PLATFORM_API HDC GetDC(HWND window);
GV_PLATFORM_API int ReleaseDC(HWND window, HDC dc);
// A memory context compatible with dc (0: the display).
GV_PLATFORM_API HDC CreateCompatibleDC(HDC dc);
// Deletes a memory context; its selected bitmap is released, not deleted.
GV_PLATFORM_API BOOL DeleteDC(HDC dc);

// A bitmap of the depth of dc's surface (the display's 32 bits, or the
// bitmap selected into a memory context), filled with black.
GV_PLATFORM_API HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// A bitmap of the given depth (1, 4, 8, 16, 24 or 32 bits, one plane) whose
// rows, top row first and padded to an even number of bytes, are copied from
// bits when it is not null. Indexed depths use the default palette (1 bit:
// black and white).
GV_PLATFORM_API HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
// Deletes a bitmap that no context holds; FALSE while one does.
GV_PLATFORM_API BOOL DeleteObject(HGDIOBJ object);

// Selects a bitmap into a memory context; the bitmap it held, or 0 when
// either handle is not what it should be or the bitmap is held elsewhere.
GV_PLATFORM_API HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// The bitmap selected into dc (kind OBJ_BITMAP), else 0.
GV_PLATFORM_API HGDIOBJ GetCurrentObject(HDC dc, UINT kind);
// Describes a bitmap: with size sizeof(BITMAP) fills *out and returns that
// size; 0 for anything else.
GV_PLATFORM_API int GetObject(HGDIOBJ object, int size, void* out);
// Copies up to size bytes of the bitmap's rows (top row first, the stride of
// BITMAP::bmWidthBytes); the number of bytes copied.
GV_PLATFORM_API LONG GetBitmapBits(HBITMAP bitmap, LONG size, void* bits);

// Draws a w x h block of a DIB (24 or 32 bits uncompressed, or 1/4/8 bits
// with its colour table) at (x, y) of dc's bitmap, from (xSrc, ySrc) of the
// DIB, given the DIB's scan lines start .. start + lines - 1 (numbered from
// the bottom for a bottom-up DIB). Pixels outside the bitmap are clipped.
// The number of scan lines drawn, 0 on failure.
GV_PLATFORM_API int SetDIBitsToDevice(HDC dc, int x, int y, DWORD w, DWORD h, int xSrc, int ySrc, UINT start,
                                      UINT lines, const void* bits, const BITMAPINFO* info, UINT usage);
// Copies scan lines start .. start + lines - 1 of a bitmap (not selected
// into a context other than dc) into bits as a 24- or 32-bit uncompressed DIB
// described by info (rows of the DIB's padded stride; bottom-up unless
// biHeight is negative). With bits null and biBitCount 0 it fills in the
// bitmap's size and depth instead. The number of lines copied, 0 on failure.
GV_PLATFORM_API int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info,
                              UINT usage);
}

namespace gv::platform {

// The number of live GDI objects (contexts and bitmaps) of the process, so
// tests can see that nothing leaks.
GV_PLATFORM_API long liveGdiObjects();

}  // namespace gv::platform
