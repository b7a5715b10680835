// What the shapefile subcommands share: making a gvShapefile by its
// programmatic identifier, opening one, and turning its recorded failure
// into the error line.
#pragma once

#include <string>

#include "gv/platform/com.h"
#include "gv/typelib/gvfeature.h"

namespace gv::cli {

class Reporter;

// A new gvShapefile; null after printing why when the class cannot be
// created (not registered, library missing).
gv::platform::ComPtr<IgvShapefile> newShapefile();

// Opens path in a new shapefile, reporting to reporter; null after printing
// the error line.
gv::platform::ComPtr<IgvShapefile> openShapefile(const std::string& path, Reporter& reporter);

// "gv: error CODE: MESSAGE" with the shapefile's LastErrorCode and the
// table's text; returns kExitFailure.
int failFrom(IgvShapefile* shapefile);

}  // namespace gv::cli
