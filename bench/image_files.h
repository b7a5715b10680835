// The 4000 x 4000 24-bit test picture of the image benchmarks: smooth
// colour ramps with a fine texture, as a coloured and shaded elevation
// model looks, written once per run as a BMP.
#pragma once

#include <string>

#include "codecs/pixels.h"

namespace gv::bench {

constexpr int kImageSide = 4000;

gv::picture::Pixels makeTestPicture();
// $GV_BENCH_DATA/picture.bmp.
std::string testPicturePath();

}  // namespace gv::bench
