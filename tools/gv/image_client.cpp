#include "image_client.h"

#include <strings.h>

#include "cli.h"
#include "file_kinds.h"
#include "object_client.h"

namespace gv::cli {

using gv::platform::ComPtr;

ComPtr<IgvImage> newImage() { return createOrFail<IgvImage>("Gvpicture.gvImage", "libgvpicture.so"); }

int failFromImage(IgvImage* image) { return failFromObject(image, "the image operation"); }

// A name whose extension (after the last '.' of the file name, any case)
// is one an image opens by: bmp, gif, ppm.
bool claimsImage(const std::string& path) {
  const std::size_t separator = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (separator != std::string::npos && dot < separator)) return false;
  const std::string extension = path.substr(dot + 1);
  return ::strcasecmp(extension.c_str(), "bmp") == 0 || ::strcasecmp(extension.c_str(), "gif") == 0 ||
         ::strcasecmp(extension.c_str(), "ppm") == 0;
}

const char* imageTypeName(gvImageType type) {
  switch (type) {
    case gvBITMAP: return "bmp";
    case gvGIF: return "gif";
    case gvPPM: return "ppm";
    default: return "unknown";
  }
}

}  // namespace gv::cli
