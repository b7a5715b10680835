// IgvGridExact, the exact-type companion of gvGrid: OpenExact opens a grid
// in the smallest cell type that holds it. Like the row companion it is a
// small object of its own that keeps its grid alive; the opening itself is
// the grid's (it owns the engine, the name and the codes).
#pragma once

#include "gv/frame/common_members.h"
#include "gv/platform/com.h"
#include "gv/typelib/gvraster.h"

namespace gv::raster::objects {

// The grid's side: opens Filename as OpenExact does, with the callback in
// effect already set.
class ExactOpener {
 public:
  virtual void openExact(BSTR Filename, gvGridFileType GridFileType, VARIANT_BOOL& retval) = 0;

 protected:
  ~ExactOpener() = default;
};

// Hands out a new companion of owner (the gvGrid, whose identity its
// QueryInterface keeps) in *object.
HRESULT queryGridExact(IUnknown* owner, ExactOpener& opener, gv::frame::CommonState& common, void** object);

}  // namespace gv::raster::objects
