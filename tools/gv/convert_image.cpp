// gv convert IMAGE OUT [--world-file] [--progress]: an image to another of
// BMP, GIF and PPM (chosen by OUT's extension), through a gvImage, carrying
// the georeference: OUT's world file is written when IMAGE had one, or
// always with --world-file.
//
// Whether IMAGE had a world file is read from the object itself: the
// georeference starts as a value no world file can give (a NaN x, which
// world files never carry), so a finite x after opening came from one.
#include <cmath>
#include <string>

#include "cli.h"
#include "file_kinds.h"
#include "image_client.h"

namespace gv::cli {

using gv::platform::Bstr;
using gv::platform::ComPtr;

namespace {

int convertPicture(const std::string& inPath, const std::string& outPath, bool alwaysWorldFile, bool progressLines) {
  ComPtr<IgvImage> image = newImage();
  if (!image) return kExitFailure;
  image->put_XllCenter(std::nan(""));

  Reporter reporter(progressLines);
  Bstr inName(inPath);
  VARIANT_BOOL ok = 0;
  image->Open(inName.get(), gvUSE_FILE_EXTENSION, -1, &reporter, &ok);
  reporter.finishBar();
  if (!ok) return failFromImage(image.get());

  double xll = 0;
  image->get_XllCenter(&xll);
  const bool hadWorldFile = std::isfinite(xll);
  if (!hadWorldFile) image->put_XllCenter(0.0);

  Bstr outName(outPath);
  image->Save(outName.get(), hadWorldFile || alwaysWorldFile ? -1 : 0, gvUSE_FILE_EXTENSION, &reporter, &ok);
  reporter.finishBar();
  if (!ok) return failFromImage(image.get());
  image->Close(&ok);
  return kExitOk;
}

}  // namespace

int convertImage(const ConvertJob& job) {
  const Command& self = commandNamed("convert");
  bool worldFile = false;
  for (const std::string& option : job.options) {
    if (option == "--world-file") {
      worldFile = true;
    } else {
      return usage(self, "unknown option for images " + option + " (--world-file, --progress)");
    }
  }
  if (!claimsImage(job.out)) return usage(self, "an image converts to a .bmp, .gif or .ppm file, not '" + job.out + "'");
  // The arguments are checked before the input is looked at.
  if (const int status = checkInput(job.in)) return status;
  return convertPicture(job.in, job.out, worldFile, job.progressLines);
}

}  // namespace gv::cli
