// The OLE picture object: IPicture and IPictureDisp over one bitmap of the
// GDI stand-in. The dispatch face answers its read-only properties by name
// and by dispatch identifier.
#include "gv/platform/ole_picture.h"

#include <cstring>
#include <new>
#include <string_view>

#include "gv/platform/bstr.h"
#include "gv/platform/reference_count.h"
#include "gv/platform/variant.h"

namespace {

// A HIMETRIC unit is 0.01 mm, 2540 to the inch, and pixels count as 96 to the inch. Adding 48,
// half the divisor, rounds to nearest: 100 pixels give 254048 / 96 = 2646. The product is taken in
// 64 bits so that a large size does not overflow before the division.
constexpr LONG himetric(LONG pixels) { return static_cast<LONG>((static_cast<int64_t>(pixels) * 2540 + 48) / 96); }

// Folds only A to Z, so other characters must match exactly; b is widened byte by byte and has to
// be ASCII.
bool sameName(std::u16string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = static_cast<char16_t>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<char16_t>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char16_t>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Both bases bring their own IUnknown, so a pointer handed out must first be cast to one face; the
// single set of overrides here serves both. The destructor is private, which leaves Release as the
// way to end a picture's life.
class Picture final : public IPicture, public IPictureDisp {
 public:
  Picture(SHORT type, HBITMAP bitmap, bool own) : type_(type), bitmap_(bitmap), own_(own) {}

  // IUnknown (one identity: IUnknown is the IPicture face)
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IPicture) {
      *object = static_cast<IPicture*>(this);
    } else if (riid == IID_IDispatch || riid == IID_IPictureDisp) {
      *object = static_cast<IPictureDisp*>(this);
    } else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    // A successful query hands the caller a reference of its own; the refused case has returned
    // before this.
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return references_.add(); }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = references_.drop();
    if (left == 0) delete this;
    // The count comes from the local copy, since the members are gone after the delete.
    return left;
  }

  // IPicture
  HRESULT STDMETHODCALLTYPE get_Handle(OLE_HANDLE* handle) override {
    if (!handle) return E_POINTER;
    *handle = static_cast<OLE_HANDLE>(bitmap_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_hPal(OLE_HANDLE* palette) override {
    if (!palette) return E_POINTER;
    *palette = static_cast<OLE_HANDLE>(palette_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Type(SHORT* type) override {
    if (!type) return E_POINTER;
    *type = type_;
    return S_OK;
  }
  // Anything but a bitmap, or a bitmap GetObject cannot describe, has width 0 and still succeeds;
  // get_Height does the same.
  HRESULT STDMETHODCALLTYPE get_Width(OLE_XSIZE_HIMETRIC* width) override {
    if (!width) return E_POINTER;
    BITMAP bm{};
    *width = type_ == PICTYPE_BITMAP && GetObject(bitmap_, sizeof bm, &bm) ? himetric(bm.bmWidth) : 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Height(OLE_YSIZE_HIMETRIC* height) override {
    if (!height) return E_POINTER;
    BITMAP bm{};
    *height = type_ == PICTYPE_BITMAP && GetObject(bitmap_, sizeof bm, &bm) ? himetric(bm.bmHeight) : 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Render(HDC, LONG, LONG, LONG, LONG, OLE_XPOS_HIMETRIC, OLE_YPOS_HIMETRIC,
                                   OLE_XSIZE_HIMETRIC, OLE_YSIZE_HIMETRIC, const RECT*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE set_hPal(OLE_HANDLE palette) override {
    palette_ = static_cast<HPALETTE>(palette);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CurDC(HDC* dc) override {
    if (!dc) return E_POINTER;
    *dc = currentDC_;
    return S_OK;
  }
  // Moves the bitmap into dcIn, leaving the context it was in first; a null dcIn only takes it
  // out. If dcIn refuses it, the picture is left in no context and the output arguments are
  // untouched.
  HRESULT STDMETHODCALLTYPE SelectPicture(HDC dcIn, HDC* dcOut, OLE_HANDLE* bitmapOut) override {
    if (type_ != PICTYPE_BITMAP) return E_FAIL;
    // Read before deselect(), which clears it; dcOut reports this earlier context.
    const HDC previous = currentDC_;
    deselect();
    if (dcIn) {
      const HGDIOBJ replaced = SelectObject(dcIn, bitmap_);
      if (!replaced) return E_FAIL;
      currentDC_ = dcIn;
      // Kept so that deselect() can give the context back what it held.
      replaced_ = replaced;
    }
    if (dcOut) *dcOut = previous;
    if (bitmapOut) *bitmapOut = static_cast<OLE_HANDLE>(bitmap_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_KeepOriginalFormat(BOOL* keep) override {
    if (!keep) return E_POINTER;
    *keep = keepOriginal_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_KeepOriginalFormat(BOOL keep) override {
    keepOriginal_ = keep;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PictureChanged() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SaveAsFile(IStream*, BOOL, LONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Attributes(DWORD* attributes) override {
    if (!attributes) return E_POINTER;
    *attributes = 0;
    return S_OK;
  }

  // IDispatch: Handle, hPal, Type, Width and Height as read-only properties.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info) *info = nullptr;
    // GetTypeInfoCount reports zero, so every index is out of range.
    return DISP_E_BADINDEX;
  }
  // Only names[0] can be a property; further names would be its arguments, and these properties
  // take none. Asking for "width" and "x" therefore sets ids[0] to DISPID_PICT_WIDTH and ids[1] to
  // DISPID_UNKNOWN, and returns DISP_E_UNKNOWNNAME.
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (!names || !ids || count == 0) return E_INVALIDARG;
    static constexpr struct {
      const char* name;
      DISPID id;
    } kNames[] = {{"Handle", DISPID_PICT_HANDLE}, {"hPal", DISPID_PICT_HPAL}, {"Type", DISPID_PICT_TYPE},
                  {"Width", DISPID_PICT_WIDTH}, {"Height", DISPID_PICT_HEIGHT}};
    HRESULT hr = S_OK;
    for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    // A null name becomes an empty one, which matches no entry.
    const std::u16string_view name = names[0] ? std::u16string_view(names[0]) : std::u16string_view();
    for (const auto& entry : kNames)
      if (sameName(name, entry.name)) ids[0] = entry.id;
    if (ids[0] == DISPID_UNKNOWN || count > 1) hr = DISP_E_UNKNOWNNAME;
    return hr;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO*, UINT*) override {
    // DISPATCH_METHOD is accepted beside a property read, since callers often set both flags; a
    // property put alone is refused.
    if (!(flags & (DISPATCH_PROPERTYGET | DISPATCH_METHOD))) return DISP_E_MEMBERNOTFOUND;
    if (params && params->cArgs != 0) return DISP_E_BADPARAMCOUNT;
    VARIANT value;
    VariantInit(&value);
    switch (id) {
      case DISPID_PICT_HANDLE:
        value.vt = VT_I4;
        value.lVal = bitmap_;
        break;
      case DISPID_PICT_HPAL:
        value.vt = VT_I4;
        value.lVal = palette_;
        break;
      case DISPID_PICT_TYPE:
        value.vt = VT_I2;
        value.iVal = type_;
        break;
      case DISPID_PICT_WIDTH:
        value.vt = VT_I4;
        // The getter writes straight into the variant; its only failure is a null pointer, which
        // cannot occur here.
        get_Width(&value.lVal);
        break;
      case DISPID_PICT_HEIGHT:
        value.vt = VT_I4;
        get_Height(&value.lVal);
        break;
      default: return DISP_E_MEMBERNOTFOUND;
    }
    if (result) {
      // Frees what result held, so the caller must pass an initialised VARIANT. The plain copy
      // that follows is enough because the values are integers and own no memory.
      VariantClear(result);
      *result = value;
    }
    return S_OK;
  }

 private:
  // The bitmap has to leave its context before DeleteObject, as GDI does not delete a bitmap that
  // is still selected. Without own_ it stays alive for whoever made it.
  ~Picture() {
    deselect();
    if (own_ && type_ == PICTYPE_BITMAP) DeleteObject(bitmap_);
  }
  // Out of the context the bitmap is in, which gets back what it held.
  void deselect() {
    if (currentDC_) SelectObject(currentDC_, replaced_);
    currentDC_ = 0;
    replaced_ = 0;
  }

  SHORT type_;
  HBITMAP bitmap_;
  // Stored and reported only; the picture neither applies the palette nor deletes it.
  HPALETTE palette_ = 0;
  bool own_;
  BOOL keepOriginal_ = 1;
  HDC currentDC_ = 0;
  // Meaningful only while currentDC_ is set; SelectPicture sets the two together and deselect()
  // clears both.
  HGDIOBJ replaced_ = 0;
  gv::platform::ReferenceCount references_;
};

}  // namespace

// A null desc makes an uninitialized picture, whose bitmap handle is 0. A descriptor must carry
// the exact structure size and be of type bitmap or none.
extern "C" HRESULT OleCreatePictureIndirect(PICTDESC* desc, REFIID riid, BOOL own, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  SHORT type = PICTYPE_UNINITIALIZED;
  HBITMAP bitmap = 0;
  if (desc) {
    if (desc->cbSizeofstruct != sizeof(PICTDESC)) return E_INVALIDARG;
    if (desc->picType == static_cast<UINT>(PICTYPE_BITMAP)) {
      type = PICTYPE_BITMAP;
      bitmap = desc->bmp.hbitmap;
    } else if (desc->picType == static_cast<UINT>(PICTYPE_NONE)) {
      type = PICTYPE_NONE;
    } else {
      return E_INVALIDARG;
    }
  }
  Picture* made = new (std::nothrow) Picture(type, bitmap, own != 0);
  // The bitmap still belongs to the caller here, even with own set, as no picture exists to delete
  // it.
  if (!made) return E_OUTOFMEMORY;
  // Holds the picture during the query. Once released, it lives on through the caller's reference;
  // if riid was refused there is none, so the picture goes, and with own set its bitmap too.
  static_cast<IPicture*>(made)->AddRef();
  const HRESULT hr = static_cast<IPicture*>(made)->QueryInterface(riid, object);
  static_cast<IPicture*>(made)->Release();
  return hr;
}
