// What the image subcommands share: making a gvImage by its programmatic
// identifier, the error line from an image's recorded failure, and which
// paths name images.
#pragma once

#include <string>

#include "gv/platform/com.h"
#include "gv/typelib/gvpicture.h"

namespace gv::cli {

// A new gvImage; null after printing why when the class cannot be created.
gv::platform::ComPtr<IgvImage> newImage();

// "gv: error CODE: MESSAGE" with the image's LastErrorCode and its text
// (ErrorMsg of the image); returns kExitFailure.
int failFromImage(IgvImage* image);

// "bmp", "gif", "ppm" for the image types.
const char* imageTypeName(gvImageType type);

}  // namespace gv::cli
