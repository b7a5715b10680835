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
#include "gv/frame/server.h"
#include "gv/typelib/gvpicture_bases.h"
#include "gv/platform/message_box.h"
#include "gv/platform/replacing_files.h"
#include "gv/platform/scratch_directory.h"
#include "gv/platform/safearray_access.h"
#include "image_core.h"
#include "image_files.h"
#include "picture_exchange.h"

namespace gv::picture {
namespace {

using gv::frame::result;
using gv::platform::Bstr;
using gv::platform::bstrToUtf8;

constexpr std::u16string_view kFilter =
    u"All Supported Image Types |*.bmp;*.gif;| Bitmap Images (*.bmp) |*.bmp| GIF Images (*.gif) |*.gif| "
    u"PPM Images (*.ppm) |*.ppm";

Bstr copyOf(BSTR text) { return Bstr::attach(SysAllocStringLen(text, SysStringLen(text))); }

class Image final : public gv::frame::ObjectBase<IgvImage> {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    const HRESULT hr = ObjectBase::QueryInterface(riid, object);
    if (hr != E_NOINTERFACE) return hr;
    return findCompanion(riid, static_cast<IgvImage*>(this), core_, object);
  }

 protected:
  void doOpen(BSTR ImageFileName, gvImageType FileType, VARIANT_BOOL InRam, VARIANT_BOOL& retval) override {
    retval = result(open(ImageFileName, FileType, InRam != 0));
  }
  void doSave(BSTR ImageFileName, VARIANT_BOOL WriteWorldFile, gvImageType FileType, VARIANT_BOOL& retval) override {
    retval = result(save(ImageFileName, WriteWorldFile != 0, FileType, common_.callCallback()));
  }
  void doCreateNew(LONG NewWidth, LONG NewHeight, VARIANT_BOOL& retval) override {
    if (NewWidth <= 0 || NewHeight <= 0) return common_.recordError(gv::frame::kWidthHeightNotPositive);
    if (!core_.create(NewWidth, NewHeight)) return common_.recordError(gv::frame::kCouldntAllocateMemory);
    retval = result(true);
  }
  void doClose(VARIANT_BOOL& retval) override {
    core_.close();
    retval = result(true);
  }
  void doClear(OLE_COLOR CanvasColor, VARIANT_BOOL& retval) override {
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
    retval = result(true);
  }
  void doGetRow(LONG Row, SAFEARRAY*& Vals, VARIANT_BOOL& retval) override { retval = result(getRow(Row, &Vals)); }

  void getWidth(LONG& pVal) override { pVal = core_.width; }
  void getHeight(LONG& pVal) override { pVal = core_.height; }
  void getYllCenter(DOUBLE& pVal) override { pVal = core_.geo.yllCenter; }
  void putYllCenter(DOUBLE newVal) override { core_.geo.yllCenter = newVal; }
  void getXllCenter(DOUBLE& pVal) override { pVal = core_.geo.xllCenter; }
  void putXllCenter(DOUBLE newVal) override { core_.geo.xllCenter = newVal; }
  void getDY(DOUBLE& pVal) override { pVal = core_.geo.dY; }
  void putDY(DOUBLE newVal) override {
    if (!(newVal > 0)) return common_.recordError(gv::frame::kDyNotPositive);
    core_.geo.dY = newVal;
  }
  void getDX(DOUBLE& pVal) override { pVal = core_.geo.dX; }
  void putDX(DOUBLE newVal) override {
    if (!(newVal > 0)) return common_.recordError(gv::frame::kDxNotPositive);
    core_.geo.dX = newVal;
  }

  void getValue(LONG Row, LONG col, LONG& pVal) override {
    if (const long code = core_.value(Row, col, pVal)) common_.recordError(code);
  }
  void putValue(LONG Row, LONG col, LONG newVal) override {
    if (const long code = core_.setValue(Row, col, static_cast<OLE_COLOR>(newVal))) common_.recordError(code);
  }

  void getIsInRam(VARIANT_BOOL& pVal) override { pVal = result(core_.inMemory); }
  void getTransparencyColor(OLE_COLOR& pVal) override { pVal = core_.transparencyColor; }
  void putTransparencyColor(OLE_COLOR newVal) override { core_.transparencyColor = newVal; }
  void getUseTransparencyColor(VARIANT_BOOL& pVal) override { pVal = result(core_.useTransparencyColor); }
  void putUseTransparencyColor(VARIANT_BOOL newVal) override { core_.useTransparencyColor = newVal != 0; }

  void getCdlgFilter(BSTR& pVal) override {
    pVal = SysAllocStringLen(kFilter.data(), static_cast<UINT>(kFilter.size()));
  }

  void getFileHandle(LONG& pVal) override {
    pVal = -1;
    std::shared_ptr<DiskBitmap> disk = core_.disk;
    if (disk && disk->isOpen()) pVal = ::dup(disk->descriptor());
  }

  void getGvImageType(gvImageType& pVal) override { pVal = core_.type; }

  void getPicture(IPictureDisp*& pVal) override {
    long code = 0;
    pVal = pictureOf(core_, code);
    if (code) common_.recordError(code);
  }
  void putrefPicture(IPictureDisp* newVal) override {
    if (!newVal) return common_.recordError(gv::frame::kParameterWasNull);
    if (const long code = takePicture(core_, newVal)) common_.recordError(code);
  }

  void getFilename(BSTR& pVal) override {
    pVal = SysAllocStringLen(core_.filename.get(), SysStringLen(core_.filename.get()));
  }

  void doGetImageBitsDC(LONG hDC, VARIANT_BOOL& retval) override {
    bool ok = false;
    if (const long code = copyImageToDC(core_, hDC, ok)) return common_.recordError(code);
    retval = result(ok);
  }
  void doSetImageBitsDC(LONG hDC, VARIANT_BOOL& retval) override {
    bool ok = false;
    if (const long code = copyDCToImage(core_, hDC, ok)) return common_.recordError(code);
    retval = result(ok);
  }

 private:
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
    // An image and world file that a kill cut off between their renames
    // are completed first.
    gv::platform::completeInterruptedSaves(name);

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

  // cBack: the call's own callback, which alone hears a save's progress.
  bool save(BSTR fileName, bool writeWorld, gvImageType fileType, IgvCallback* cBack) {
    const std::string name = bstrToUtf8(fileName);
    const std::optional<gvImageType> type = chosenType(name, fileType);
    if (!type) return false;
    core_.filename = copyOf(fileName);
    if (*type != gvBITMAP && *type != gvGIF && *type != gvPPM) return false;

    if (*type == gvBITMAP && !core_.inMemory && core_.type == gvBITMAP && core_.disk) {
      // A disk-based BMP is its file: saving it writes nothing. (An image
      // that holds no picture at all, never opened or after a failed open,
      // is no disk-based BMP: its save fails below with 6.)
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
    // With its world file the image is one set of two files: both are
    // written complete in a scratch directory beside the image and then
    // replace their targets together, so a kill never pairs a new image
    // with an old world file.
    const std::string worldName = worldFileName(name, writtenWorldExtension(*type));
    std::optional<gv::platform::ScratchDirectory> scratch;
    std::string imagePath = name, worldPath = worldName;
    if (writeWorld) {
      scratch.emplace(name);
      if (scratch->path().empty()) {
        common_.recordError(gv::frame::kCouldntCreateFile);
        return false;
      }
      imagePath = scratch->file("image");
      worldPath = scratch->file("world");
    }
    long code = 0;
    switch (*type) {
      case gvBITMAP: code = writeBmp(imagePath, *picture, bmpProgress); break;
      case gvGIF: code = writeGif(imagePath, *picture, gifProgress); break;
      default: code = writePpm(imagePath, *picture); break;
    }
    if (code) {
      common_.recordError(code);
      return false;
    }
    if (writeWorld && !writeWorldFile(worldPath, core_.geo, picture->height, name)) {
      common_.recordError(gv::frame::kCouldntWriteWorldFile);
      return false;
    }
    if (writeWorld && !gv::platform::replaceTogether({{imagePath, name}, {worldPath, worldName}})) {
      common_.recordError(gv::frame::kCouldntCreateFile);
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
