// Shapefile outputs that replace existing files: the shapefile object
// refuses to save over files, so the output is saved complete in a scratch
// directory beside it and its .shp, .shx and .dbf (and .cpg, when the table
// has one) then replace their targets as one set
// (gv::platform::replaceTogether).
#pragma once

#include <string>

#include "gv/typelib/gvfeature.h"

namespace gv::cli {

class Reporter;

// The files written as STEM.shp, .shx, .dbf and .cpg (writtenShp names STEM.shp)
// replace those of outShp; kExitOk, or the error line printed and
// kExitFailure.
int replaceShapefileFiles(const std::string& writtenShp, const std::string& outShp);

// Saves shapes over outShp (SaveAs into a scratch directory, then the set
// replaced); shapes then names the scratch files, which are gone. kExitOk, or kExitFailure after the error line.
int saveShapefileOver(IgvShapefile* shapes, const std::string& outShp, Reporter& reporter);

}  // namespace gv::cli
