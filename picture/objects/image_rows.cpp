#include "image_rows.h"

#include "gv/frame/companion_object.h"
#include "gv/typelib/gvpicture.h"

namespace gv::picture {
namespace {

class ImageRows final : public gv::frame::CompanionObject<IgvImageRows> {
 public:
  ImageRows(IUnknown* image, ImageCore& core) : CompanionObject(image), core_(core) {}

  HRESULT STDMETHODCALLTYPE GetRowColors(LONG Row, LONG Column, LONG Count, OLE_COLOR* Colors) override {
    if (Count < 0) return E_INVALIDARG;
    if (!Colors && Count > 0) return E_POINTER;
    try {
      if (wholeRowInMemory(Row, Column, Count)) {
        core_.row(Row, reinterpret_cast<LONG*>(Colors));
        return S_OK;
      }
      for (LONG i = 0; i < Count; ++i) {
        LONG value = -1;
        // A pixel the core refuses goes through Value, which records the
        // refusal on the image as it always does.
        if (core_.value(Row, static_cast<int64_t>(Column) + i, value) != 0) value = throughValue(Row, Column + i);
        Colors[i] = static_cast<OLE_COLOR>(value);
      }
    } catch (...) {
      return E_OUTOFMEMORY;  // nothing here allocates; kept so nothing escapes
    }
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE PutRowColors(LONG Row, LONG Column, LONG Count, OLE_COLOR* Colors) override {
    if (Count < 0) return E_INVALIDARG;
    if (!Colors && Count > 0) return E_POINTER;
    try {
      if (wholeRowInMemory(Row, Column, Count)) {
        core_.setRow(Row, Colors);
        return S_OK;
      }
      for (LONG i = 0; i < Count; ++i)
        if (core_.setValue(Row, static_cast<int64_t>(Column) + i, Colors[i]) != 0) throughPut(Row, Column + i, Colors[i]);
    } catch (...) {
      return E_OUTOFMEMORY;
    }
    return S_OK;
  }

 private:
  // The whole of a row of an image in memory: one copy, no checks per pixel.
  bool wholeRowInMemory(LONG row, LONG column, LONG count) const {
    return core_.inMemory && core_.pixels && column == 0 && count == core_.width && row >= 0 && row < core_.height;
  }

  LONG throughValue(LONG row, LONG col) {
    gv::platform::ComPtr<IgvImage> image;
    owner()->QueryInterface(IID_IgvImage, image.putVoid());
    LONG value = -1;
    if (image) image->get_Value(row, col, &value);
    return value;
  }
  void throughPut(LONG row, LONG col, OLE_COLOR colour) {
    gv::platform::ComPtr<IgvImage> image;
    owner()->QueryInterface(IID_IgvImage, image.putVoid());
    if (image) image->put_Value(row, col, static_cast<LONG>(colour));
  }

  ImageCore& core_;  // alive while the companion holds its image
};

}  // namespace

HRESULT makeImageRows(IUnknown* image, ImageCore& core, void** object) {
  return gv::frame::makeCompanionObject<ImageRows>(object, image, core);
}

}  // namespace gv::picture
