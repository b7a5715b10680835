#include "grid_exact.h"

#include "gv/frame/companion_object.h"
#include "gv/frame/errors.h"
#include "gv/frame/object.h"

namespace gv::raster::objects {
namespace {

class GridExact final : public gv::frame::CompanionObject<IgvGridExact> {
 public:
  GridExact(IUnknown* owner, ExactOpener& opener, gv::frame::CommonState& common)
      : CompanionObject(owner), opener_(opener), common_(common) {}

  // As the grid's own members: the callback is in effect for the whole call
  // and nothing escapes (running out of memory records 409, anything else 5).
  HRESULT STDMETHODCALLTYPE OpenExact(BSTR Filename, gvGridFileType GridFileType, IgvCallback* cBack,
                                      VARIANT_BOOL* retval) override {
    if (!retval) return E_POINTER;
    *retval = VARIANT_FALSE;
    const gv::frame::CallbackScope callbackInEffect(common_, cBack);
    const auto body = [&] { opener_.openExact(Filename, GridFileType, *retval); };
    if (const long failure = gv::frame::failureOf(body); failure != gv::frame::kNoError) common_.recordError(failure);
    return S_OK;
  }

 private:
  // Alive while the companion holds its grid.
  ExactOpener& opener_;
  gv::frame::CommonState& common_;
};

}  // namespace

HRESULT queryGridExact(IUnknown* owner, ExactOpener& opener, gv::frame::CommonState& common, void** object) {
  return gv::frame::makeCompanionObject<GridExact>(object, owner, opener, common);
}

}  // namespace gv::raster::objects
