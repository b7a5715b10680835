// World files: six numbers beside an image that place it on the ground
// (pixel size along x, two rotation terms, minus the pixel size along y, and
// the centre of the top-left pixel), followed by a "[gvImageCom]" section
// naming the image they belong to.
#pragma once

#include <optional>
#include <string>

namespace gv::picture {

struct Georeference {
  double dX = 1.0;
  double dY = 1.0;
  double xllCenter = 0.0;
  double yllCenter = 0.0;
};

// The image name with its extension (from the last '.' of the file name,
// not of a directory) replaced by extension (".bpw"); a name without one
// gets extension appended.
std::string worldFileName(const std::string& imageName, const std::string& extension);

// Writes the world file of an image of the given height; false when it
// cannot be written completely (the old file, if any, then stays).
bool writeWorldFile(const std::string& path, const Georeference& g, int32_t height, const std::string& imageName);

// Reads a world file for an image of the given height. Nothing (so the
// caller keeps what it had) when the file is missing, unreadable, holds
// fewer than six numbers or a value that is not finite, or when the
// lower-left centre it gives for this height is not finite. Text that is no
// number counts as 0, as it always has; values are not range-checked.
std::optional<Georeference> readWorldFile(const std::string& path, int32_t height);

}  // namespace gv::picture
