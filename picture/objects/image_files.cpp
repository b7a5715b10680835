/*
 * Maps a file name to an image format by its extension, and a format to its world file extensions.
 * It works on the text alone and never touches the disk.
 */
#include "image_files.h"

#include <strings.h>

namespace gv::picture {

NamedFormat formatOfName(const std::string& name) {
  const std::size_t separator = name.find_last_of("/\\");
  const std::size_t dot = name.find_last_of('.');
  // In "a.b/c" the last dot (1) lies before the separator (3), so the name has no extension.
  if (dot == std::string::npos || (separator != std::string::npos && dot < separator)) return NamedFormat::none;
  const std::string extension = name.substr(dot + 1);
  if (::strcasecmp(extension.c_str(), "BMP") == 0) return NamedFormat::bmp;
  if (::strcasecmp(extension.c_str(), "GIF") == 0) return NamedFormat::gif;
  if (::strcasecmp(extension.c_str(), "PPM") == 0) return NamedFormat::ppm;
  return NamedFormat::unsupported;
}

gvImageType imageTypeOf(NamedFormat format) {
  switch (format) {
    case NamedFormat::gif: return gvGIF;
    case NamedFormat::ppm: return gvPPM;
    // none and unsupported also land here, so callers must rule them out first.
    default: return gvBITMAP;
  }
}

std::string writtenWorldExtension(gvImageType type) {
  switch (type) {
    case gvGIF: return ".gpw";
    case gvPPM: return ".ppw";
    default: return ".bpw";
  }
}

std::vector<std::string> readWorldExtensions(gvImageType type) {
  switch (type) {
    case gvGIF: return {".gfw", ".gpw"};
    case gvPPM: return {".pmw", ".ppw"};
    default: return {".bpw"};
  }
}

}  // namespace gv::picture
