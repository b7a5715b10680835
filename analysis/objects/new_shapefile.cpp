/*
 * Creates the shapefile objects that conversions fill: one function makes a bare object, the other
 * builds on it with a nameless CreateNew, and both record a code on common before returning null.
 */
#include "objects/new_shapefile.h"

#include "gv/frame/errors.h"
#include "gv/platform/bstr.h"
#include "objects/forwarded_code.h"

namespace gv::analysis::objects {

using gv::platform::ComPtr;

ComPtr<IgvShapefile> newShapefileObject(gv::frame::CommonState& common) {
  ComPtr<IgvShapefile> out;
  if (gv::platform::createInstance(CLSID_gvShapefile, out) != S_OK || !out) {
    common.recordError(gv::frame::kUnableToRetrieveComObject);
    return nullptr;
  }
  return out;
}

ComPtr<IgvShapefile> newShapefileInMemory(gv::frame::CommonState& common, gvShpfileType type) {
  ComPtr<IgvShapefile> out = newShapefileObject(common);
  if (!out) return nullptr;
  gv::platform::Bstr noFile(u"");
  // Starts false, so a CreateNew that leaves it unset counts as failed.
  VARIANT_BOOL ok = VARIANT_FALSE;
  out->CreateNew(noFile.get(), type, &ok);
  if (!ok) {
    common.recordError(codeOf(*out.get(), gv::frame::kCouldntCreateFile));
    return nullptr;
  }
  return out;
}

}  // namespace gv::analysis::objects
