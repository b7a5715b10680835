// OLE pictures: an object that owns (or borrows) a bitmap of the GDI
// stand-in and shows it through IPicture and its dispatch face IPictureDisp
// (gv/platform/picture.h). Only bitmap pictures exist here; a picture of no
// type (PICTYPE_NONE) or an uninitialised one (a null description) can be
// made too.
#pragma once

#include "gv/platform/gdi.h"
#include "gv/platform/picture.h"

typedef UINT OLE_HANDLE;
typedef LONG OLE_XPOS_HIMETRIC;
typedef LONG OLE_YPOS_HIMETRIC;
typedef LONG OLE_XSIZE_HIMETRIC;
typedef LONG OLE_YSIZE_HIMETRIC;

constexpr SHORT PICTYPE_UNINITIALIZED = -1;
constexpr SHORT PICTYPE_NONE = 0;
constexpr SHORT PICTYPE_BITMAP = 1;
constexpr SHORT PICTYPE_METAFILE = 2;
constexpr SHORT PICTYPE_ICON = 3;
constexpr SHORT PICTYPE_ENHMETAFILE = 4;

// Dispatch identifiers of IPictureDisp's properties.
constexpr DISPID DISPID_PICT_HANDLE = 0;
constexpr DISPID DISPID_PICT_HPAL = 2;
constexpr DISPID DISPID_PICT_TYPE = 3;
constexpr DISPID DISPID_PICT_WIDTH = 4;
constexpr DISPID DISPID_PICT_HEIGHT = 5;

struct PICTDESC {
  UINT cbSizeofstruct;  // sizeof(PICTDESC): 20
  UINT picType;
  union {
    struct {
      HBITMAP hbitmap;
      HPALETTE hpal;
    } bmp;
    struct {
      HANDLE hmeta;
      int xExt;
      int yExt;
    } wmf;
    struct {
      HANDLE hicon;
    } icon;
    struct {
      HANDLE hemf;
    } emf;
  };
};
static_assert(sizeof(PICTDESC) == 20, "the picture description keeps its 20 bytes");

constexpr IID IID_IPicture{0x7BF80980, 0xBF32, 0x101A, {0x8B, 0xBB, 0x00, 0xAA, 0x00, 0x30, 0x0C, 0xAB}};

struct RECT {
  LONG left, top, right, bottom;
};
struct IStream;  // pictures are not saved to streams here

struct __attribute__((visibility("default"))) IPicture : IUnknown {
  static constexpr const IID& uuid = IID_IPicture;
  virtual HRESULT STDMETHODCALLTYPE get_Handle(OLE_HANDLE* handle) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_hPal(OLE_HANDLE* palette) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Type(SHORT* type) = 0;
  // Sizes in HIMETRIC units (0.01 mm) at 96 pixels per inch.
  virtual HRESULT STDMETHODCALLTYPE get_Width(OLE_XSIZE_HIMETRIC* width) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Height(OLE_YSIZE_HIMETRIC* height) = 0;
  // Not supported here (E_NOTIMPL): copy through SelectPicture instead.
  virtual HRESULT STDMETHODCALLTYPE Render(HDC dc, LONG x, LONG y, LONG cx, LONG cy, OLE_XPOS_HIMETRIC xSrc,
                                           OLE_YPOS_HIMETRIC ySrc, OLE_XSIZE_HIMETRIC cxSrc,
                                           OLE_YSIZE_HIMETRIC cySrc, const RECT* bounds) = 0;
  virtual HRESULT STDMETHODCALLTYPE set_hPal(OLE_HANDLE palette) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CurDC(HDC* dc) = 0;
  // Selects the bitmap into dcIn (0: out of the context it is in, which gets
  // its own bitmap back); the context it was in before and the bitmap.
  virtual HRESULT STDMETHODCALLTYPE SelectPicture(HDC dcIn, HDC* dcOut, OLE_HANDLE* bitmapOut) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_KeepOriginalFormat(BOOL* keep) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_KeepOriginalFormat(BOOL keep) = 0;
  virtual HRESULT STDMETHODCALLTYPE PictureChanged() = 0;
  virtual HRESULT STDMETHODCALLTYPE SaveAsFile(IStream* stream, BOOL saveMemCopy, LONG* size) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Attributes(DWORD* attributes) = 0;

 protected:
  ~IPicture() = default;
};

extern "C" {
// A new picture over desc's bitmap, asked for riid (IPicture, IPictureDisp,
// IDispatch or IUnknown). With own the picture deletes the bitmap when it
// is released. A null desc makes an uninitialised picture. E_INVALIDARG for
// a description of another size or of a type other than none and bitmap.
GV_PLATFORM_API HRESULT OleCreatePictureIndirect(PICTDESC* desc, REFIID riid, BOOL own, void** object);
}
