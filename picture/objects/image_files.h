// How the image object names its files: the format a name asks for and the
// world file names beside each format.
#pragma once

#include <string>
#include <vector>

#include "gv/typelib/gvpicture.h"

namespace gv::picture {

enum class NamedFormat { none, unsupported, bmp, gif, ppm };

// The text after the last '.' of the file name (a '.' in a directory does
// not count), compared without regard to case with "BMP", "GIF" and "PPM".
NamedFormat formatOfName(const std::string& name);
gvImageType imageTypeOf(NamedFormat format);

// The world file extension written beside an image of type.
std::string writtenWorldExtension(gvImageType type);
// The world file extensions looked for when an image of type is opened, in
// order: the format's reading name (".gfw", ".pmw") first, then the name
// written (".gpw", ".ppw"), so that an image saved with its world file keeps
// its georeference when it is opened again.
std::vector<std::string> readWorldExtensions(gvImageType type);

}  // namespace gv::picture
