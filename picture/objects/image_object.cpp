// gvImage: one picture of 24-bit pixels in memory or, for a BMP, on disk,
// with its georeference and transparency; opened from and saved to BMP, GIF
// and PPM files with world files beside them. The pixel rules live in
// ImageCore (shared with the companion interfaces); this class is the
// automation face: arguments, the callback in effect, progress receivers
// and error recording.
#include <unistd.h>

#include <algorithm>
#include <optional>

#include "classes.h"
#include "codecs/codecs.h"
#include "companions.h"
#include "gv/frame/object.h"
#include "gv/frame/server.h"
#include "gv/platform/message_box.h"
#include "gv/platform/safearray_access.h"
#include "gv/typelib/gvpicture_dispatch.h"
#include "image_core.h"
#include "image_files.h"
#include "picture_exchange.h"

namespace gv::picture {
namespace {

using gv::frame::CallbackScope;
using gv::frame::guarded;
using gv::frame::result;
using gv::platform::Bstr;
using gv::platform::bstrToUtf8;

constexpr std::u16string_view kFilter =
    u"All Supported Image Types |*.bmp;*.gif;| Bitmap Images (*.bmp) |*.bmp| GIF Images (*.gif) |*.gif| "
    u"PPM Images (*.ppm) |*.ppm";

Bstr copyOf(BSTR text) { return Bstr::attach(SysAllocStringLen(text, SysStringLen(text))); }

// Holds a reference to the object for the length of a member, so a client
// callback that releases the last reference cannot delete it mid-call.
class KeepAlive {
 public:
  explicit KeepAlive(IUnknown* object) : object_(object) { object_->AddRef(); }
  ~KeepAlive() { object_->Release(); }
  KeepAlive(const KeepAlive&) = delete;
  KeepAlive& operator=(const KeepAlive&) = delete;

 private:
  IUnknown* object_;
};

class Image final : public gv::frame::AutomationObject<IgvImage> {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    const HRESULT hr = AutomationObject::QueryInterface(riid, object);
    if (hr != E_NOINTERFACE) return hr;
    return findCompanion(riid, static_cast<IgvImage*>(this), core_, object);
  }

  HRESULT STDMETHODCALLTYPE Open(BSTR ImageFileName, gvImageType FileType, VARIANT_BOOL InRam, IgvCallback* cBack,
                                 VARIANT_BOOL* retval) override {
    if (!retval) return E_POINTER;
    *retval = 0;
    KeepAlive self(this);
    CallbackScope scope(common_, cBack);
    return guarded(common_, [&] { *retval = result(open(ImageFileName, FileType, InRam != 0)); });
  }

  HRESULT STDMETHODCALLTYPE Save(BSTR ImageFileName, VARIANT_BOOL WriteWorldFile, gvImageType FileType,
                                 IgvCallback* cBack, VARIANT_BOOL* retval) override {
    if (!retval) return E_POINTER;
    *retval = 0;
    KeepAlive self(this);
    CallbackScope scope(common_, cBack);
    return guarded(common_, [&] { *retval = result(save(ImageFileName, WriteWorldFile != 0, FileType, cBack)); });
  }

  HRESULT STDMETHODCALLTYPE CreateNew(LONG NewWidth, LONG NewHeight, VARIANT_BOOL* retval) override {
    if (!retval) return E_POINTER;
    *retval = 0;
    KeepAlive self(this);
    return guarded(common_, [&] {
      if (NewWidth <= 0 || NewHeight <= 0) return common_.recordError(gv::frame::kWidthHeightNotPositive);
      if (!core_.create(NewWidth, NewHeight)) return common_.recordError(gv::frame::kCouldntAllocateMemory);
      *retval = result(true);
    });
  }

  HRESULT STDMETHODCALLTYPE Close(VARIANT_BOOL* retval) override {
    if (!retval) return E_POINTER;
    core_.close();
    *retval = result(true);
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE Clear(OLE_COLOR CanvasColor, IgvCallback*, VARIANT_BOOL* retval) override {
    if (!retval) return E_POINTER;
    *retval = 0;
    KeepAlive self(this);
    return guarded(common_, [&] {
      std::shared_ptr<Pixels> pixels = core_.pixels;
      if (!pixels) return common_.recordError(gv::frame::kFileNotOpen);
      uint8_t bgr[3];
      setColor(bgr, CanvasColor);
      uint8_t* p = pixels->bgr.data();
      for (std::size_t i = 0, n = pixels->pixelCount(); i < n; ++i, p += 3) {
        p[0] = bgr[0];
        p[1] = bgr[1];
        p[2] = bgr[2];
      }
      *retval = result(true);
    });
  }

  HRESULT STDMETHODCALLTYPE GetRow(LONG Row, SAFEARRAY** Vals, VARIANT_BOOL* retval) override {
    if (!retval) return E_POINTER;
    *retval = 0;
    KeepAlive self(this);
    return guarded(common_, [&] { *retval = result(getRow(Row, Vals)); });
  }

  HRESULT STDMETHODCALLTYPE get_Width(LONG* pVal) override { return give(pVal, core_.width); }
  HRESULT STDMETHODCALLTYPE get_Height(LONG* pVal) override { return give(pVal, core_.height); }
  HRESULT STDMETHODCALLTYPE get_YllCenter(DOUBLE* pVal) override { return give(pVal, core_.geo.yllCenter); }
  HRESULT STDMETHODCALLTYPE put_YllCenter(DOUBLE newVal) override {
    core_.geo.yllCenter = newVal;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_XllCenter(DOUBLE* pVal) override { return give(pVal, core_.geo.xllCenter); }
  HRESULT STDMETHODCALLTYPE put_XllCenter(DOUBLE newVal) override {
    core_.geo.xllCenter = newVal;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_dY(DOUBLE* pVal) override { return give(pVal, core_.geo.dY); }
  HRESULT STDMETHODCALLTYPE put_dY(DOUBLE newVal) override {
    KeepAlive self(this);
    return guarded(common_, [&] {
      if (newVal > 0)
        core_.geo.dY = newVal;
      else
        common_.recordError(gv::frame::kDyNotPositive);
    });
  }
  HRESULT STDMETHODCALLTYPE get_dX(DOUBLE* pVal) override { return give(pVal, core_.geo.dX); }
  HRESULT STDMETHODCALLTYPE put_dX(DOUBLE newVal) override {
    KeepAlive self(this);
    return guarded(common_, [&] {
      if (newVal > 0)
        core_.geo.dX = newVal;
      else
        common_.recordError(gv::frame::kDxNotPositive);
    });
  }

  HRESULT STDMETHODCALLTYPE get_Value(LONG Row, LONG col, LONG* pVal) override {
    if (!pVal) return E_POINTER;
    *pVal = -1;
    KeepAlive self(this);
    return guarded(common_, [&] {
      if (const long code = core_.value(Row, col, *pVal)) common_.recordError(code);
    });
  }
  HRESULT STDMETHODCALLTYPE put_Value(LONG Row, LONG col, LONG newVal) override {
    KeepAlive self(this);
    return guarded(common_, [&] {
      if (const long code = core_.setValue(Row, col, static_cast<OLE_COLOR>(newVal))) common_.recordError(code);
    });
  }

  HRESULT STDMETHODCALLTYPE get_IsInRam(VARIANT_BOOL* pVal) override {
    if (!pVal) return E_POINTER;
    *pVal = result(core_.inMemory);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_TransparencyColor(OLE_COLOR* pVal) override {
    return give(pVal, core_.transparencyColor);
  }
  HRESULT STDMETHODCALLTYPE put_TransparencyColor(OLE_COLOR newVal) override {
    core_.transparencyColor = newVal;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_UseTransparencyColor(VARIANT_BOOL* pVal) override {
    if (!pVal) return E_POINTER;
    *pVal = result(core_.useTransparencyColor);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_UseTransparencyColor(VARIANT_BOOL newVal) override {
    core_.useTransparencyColor = newVal != 0;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE get_CdlgFilter(BSTR* pVal) override {
    if (!pVal) return E_POINTER;
    *pVal = SysAllocStringLen(kFilter.data(), static_cast<UINT>(kFilter.size()));
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE get_FileHandle(LONG* pVal) override {
    if (!pVal) return E_POINTER;
    *pVal = -1;
    std::shared_ptr<DiskBitmap> disk = core_.disk;
    if (disk && disk->isOpen()) *pVal = ::dup(disk->descriptor());
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE get_gvImageType(gvImageType* pVal) override { return give(pVal, core_.type); }

  HRESULT STDMETHODCALLTYPE get_Picture(IPictureDisp** pVal) override {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    KeepAlive self(this);
    return guarded(common_, [&] { *pVal = pictureOf(core_); });
  }
  HRESULT STDMETHODCALLTYPE putref_Picture(IPictureDisp* newVal) override {
    KeepAlive self(this);
    return guarded(common_, [&] {
      if (!newVal) return common_.recordError(gv::frame::kParameterWasNull);
      if (const long code = takePicture(core_, newVal)) common_.recordError(code);
    });
  }

  HRESULT STDMETHODCALLTYPE get_Filename(BSTR* pVal) override {
    if (!pVal) return E_POINTER;
    *pVal = SysAllocStringLen(core_.filename.get(), SysStringLen(core_.filename.get()));
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetImageBitsDC(LONG hDC, VARIANT_BOOL* retval) override {
    if (!retval) return E_POINTER;
    *retval = 0;
    KeepAlive self(this);
    return guarded(common_, [&] {
      bool ok = false;
      if (const long code = copyImageToDC(core_, hDC, ok)) return common_.recordError(code);
      *retval = result(ok);
    });
  }
  HRESULT STDMETHODCALLTYPE SetImageBitsDC(LONG hDC, VARIANT_BOOL* retval) override {
    if (!retval) return E_POINTER;
    *retval = 0;
    KeepAlive self(this);
    return guarded(common_, [&] {
      bool ok = false;
      if (const long code = copyDCToImage(core_, hDC, ok)) return common_.recordError(code);
      *retval = result(ok);
    });
  }

 private:
  template <class T, class V>
  static HRESULT give(T* out, V value) {
    if (!out) return E_POINTER;
    *out = static_cast<T>(value);
    return S_OK;
  }

  // The type a FileType asks for, from the name when it is
  // gvUSE_FILE_EXTENSION: nothing for a name without an extension (and no
  // code), 13 for an extension of no format.
  std::optional<gvImageType> chosenType(const std::string& name, gvImageType fileType) {
    if (fileType != gvUSE_FILE_EXTENSION) return fileType;
    const NamedFormat format = formatOfName(name);
    if (format == NamedFormat::none) return std::nullopt;
    if (format == NamedFormat::unsupported) {
      common_.recordError(gv::frame::kUnsupportedFileExtension);
      return std::nullopt;
    }
    return imageTypeOf(format);
  }

  bool open(BSTR fileName, gvImageType fileType, bool inRam) {
    core_.close();
    const std::string name = bstrToUtf8(fileName);
    const std::optional<gvImageType> type = chosenType(name, fileType);
    if (!type) return false;

    std::optional<uint32_t> transparent;
    Pixels picture;
    long code = 0;
    std::shared_ptr<DiskBitmap> disk;
    switch (*type) {
      case gvBITMAP:
        if (inRam) {
          // Opening reports to the callback in effect (cBack, else the
          // GlobalCallback) with the object's Key.
          const ProgressSink progress = [this](int percent, const std::string& message) {
            common_.reportProgress(percent, message);
          };
          code = readBmp(name, picture, progress);
        } else {
          disk = std::make_shared<DiskBitmap>();
          code = disk->open(name);
        }
        break;
      case gvGIF: code = readGif(name, picture, transparent); break;
      case gvPPM: code = readPpm(name, picture); break;
      default: return false;
    }
    if (code) {
      common_.recordError(code);
      return false;
    }

    if (disk) {
      core_.close();
      core_.width = disk->width();
      core_.height = disk->height();
      core_.inMemory = false;
      core_.disk = std::move(disk);
    } else {
      core_.adopt(std::move(picture));
    }
    core_.type = *type;
    core_.filename = copyOf(fileName);

    for (const std::string& extension : readWorldExtensions(*type)) {
      if (auto geo = readWorldFile(worldFileName(name, extension), core_.height)) {
        core_.geo = *geo;
        break;
      }
    }

    if (transparent) {
      core_.transparencyColor = *transparent;
      core_.useTransparencyColor = true;
    } else {
      LONG topLeft = 0;
      core_.value(0, 0, topLeft);
      core_.transparencyColor = static_cast<OLE_COLOR>(topLeft);
    }
    return true;
  }

  bool save(BSTR fileName, bool writeWorld, gvImageType fileType, IgvCallback* cBack) {
    const std::string name = bstrToUtf8(fileName);
    const std::optional<gvImageType> type = chosenType(name, fileType);
    if (!type) return false;
    core_.filename = copyOf(fileName);
    if (*type != gvBITMAP && *type != gvGIF && *type != gvPPM) return false;

    if (*type == gvBITMAP && !core_.inMemory && core_.type == gvBITMAP) {
      // A disk-based BMP is its file: saving it writes nothing.
      MessageBox(0, u"Save function not enabled for disk based images", u"", MB_OK);
      return true;
    }

    std::shared_ptr<const Pixels> picture;
    if (const long code = core_.picture(picture)) {
      common_.recordError(code);
      return false;
    }

    // Saving reports only to the cBack of the call: BMP with an empty key,
    // GIF with the object's Key.
    const ProgressSink bmpProgress = [cBack](int percent, const std::string& message) {
      if (cBack) cBack->Progress(Bstr(u"").get(), percent, Bstr(message).get());
    };
    const ProgressSink gifProgress = [this, cBack](int percent, const std::string& message) {
      if (cBack) cBack->Progress(Bstr(common_.key()).get(), percent, Bstr(message).get());
    };
    long code = 0;
    switch (*type) {
      case gvBITMAP: code = writeBmp(name, *picture, bmpProgress); break;
      case gvGIF: code = writeGif(name, *picture, gifProgress); break;
      default: code = writePpm(name, *picture); break;
    }
    if (code) {
      common_.recordError(code);
      return false;
    }
    if (writeWorld &&
        !writeWorldFile(worldFileName(name, writtenWorldExtension(*type)), core_.geo, picture->height, name)) {
      common_.recordError(gv::frame::kCouldntWriteWorldFile);
      return false;
    }
    return true;
  }

  bool getRow(LONG row, SAFEARRAY** vals) {
    if (!vals) {
      common_.recordError(gv::frame::kParameterWasNull);
      return false;
    }
    if (row < 0 || row >= core_.height) {
      common_.recordError(gv::frame::kIndexOutOfBounds);
      return false;
    }
    const int32_t width = core_.width;
    // The array receives exactly Width values: one of the wrong kind is
    // refused, a missing one is made and a short one grows, so the write
    // never runs past the array's own storage.
    SAFEARRAY* array = *vals;
    if (!array) {
      array = SafeArrayCreateVector(VT_I4, 0, static_cast<ULONG>(width));
      if (!array) {
        common_.recordError(gv::frame::kCouldntAllocateMemory);
        return false;
      }
      *vals = array;
    } else {
      if (FAILED(gv::platform::checkSafeArray(array, VT_I4))) {
        common_.recordError(gv::frame::kInvalidParameterValue);
        return false;
      }
      if (array->rgsabound[0].cElements < static_cast<ULONG>(width)) {
        SAFEARRAYBOUND bound{static_cast<ULONG>(width), array->rgsabound[0].lLbound};
        if (FAILED(SafeArrayRedim(array, &bound))) {
          common_.recordError(gv::frame::kInvalidParameterValue);
          return false;
        }
      }
    }
    gv::platform::SafeArrayView<LONG> view(array);
    if (!view || view.size() < static_cast<std::size_t>(width)) {
      common_.recordError(gv::frame::kInvalidParameterValue);
      return false;
    }
    if (const long code = core_.row(row, view.data())) {
      common_.recordError(code);
      return false;
    }
    return true;
  }

  ImageCore core_;
};

}  // namespace

HRESULT createImage(REFIID riid, void** object) { return gv::frame::createObject<Image>(riid, object); }

}  // namespace gv::picture
