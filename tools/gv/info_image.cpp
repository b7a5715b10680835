// gv info IMAGE [--json]: what an image file holds, through a gvImage: its
// size, the format it was read as, its georeference (from the world file
// beside it, or the defaults) and its transparency.
#include <string>

#include "cli.h"
#include "description.h"
#include "file_kinds.h"
#include "image_client.h"

namespace gv::cli {
using gv::platform::Bstr;
using gv::platform::ComPtr;

// Follows the same path as the other describe functions: create, open, read, print, close. The
// description is printed only after a successful open, and every value is read while the image is
// still open.
int describeImage(const std::string& path, bool json, bool progressLines) {
  ComPtr<IgvImage> image = newImage();
  if (!image) return kExitFailure;
  Reporter reporter(progressLines);
  Bstr name(path);
  VARIANT_BOOL opened = 0;
  // The format is left to the file extension, the same part of the name that claimsImage tests.
  image->Open(name.get(), gvUSE_FILE_EXTENSION, -1, &reporter, &opened);
  reporter.finishBar();
  // The image's own text for its code is printed as it stands, with no correction by path as
  // failOpen makes for grids.
  if (!opened) return failFromImage(image.get());

  LONG width = 0, height = 0;
  gvImageType type = gvBITMAP;
  double dX = 0, dY = 0, xll = 0, yll = 0;
  OLE_COLOR transparency = 0;
  VARIANT_BOOL useTransparency = 0;
  image->get_Width(&width);
  image->get_Height(&height);
  image->get_gvImageType(&type);
  image->get_dX(&dX);
  image->get_dY(&dY);
  image->get_XllCenter(&xll);
  image->get_YllCenter(&yll);
  image->get_TransparencyColor(&transparency);
  image->get_UseTransparencyColor(&useTransparency);

  Description d;
  d.string("kind", "kind", "image");
  d.number("width", "width", shortest(static_cast<long>(width)), shortest(static_cast<long>(width)));
  d.number("height", "height", shortest(static_cast<long>(height)), shortest(static_cast<long>(height)));
  d.string("imageType", "image type", imageTypeName(type));
  d.number("dX", "dX", numberText(dX, gvDouble, true), numberText(dX, gvDouble, false));
  d.number("dY", "dY", numberText(dY, gvDouble, true), numberText(dY, gvDouble, false));
  d.number("xllCenter", "xllCenter", numberText(xll, gvDouble, true), numberText(xll, gvDouble, false));
  d.number("yllCenter", "yllCenter", numberText(yll, gvDouble, true), numberText(yll, gvDouble, false));
  // The colour is unsigned and stays so through the cast: 0x80000005 prints as 2147483653, where a
  // signed 32-bit value would come out negative.
  d.number("transparencyColor", "transparent", shortest(static_cast<unsigned long>(transparency)),
           shortest(static_cast<unsigned long>(transparency)));
  // A truth value goes through number, not string, so that JSON gets a bare true or false rather
  // than quoted text. Any nonzero value counts as true, COM's -1 included.
  d.number("useTransparencyColor", "use transp.", useTransparency ? "true" : "false", useTransparency ? "yes" : "no");
  d.print(json);

  VARIANT_BOOL closed = 0;
  image->Close(&closed);
  return kExitOk;
}

}  // namespace gv::cli
