/*
 * Copies runs of cells in one row between the grid's engine and a caller's array of doubles. Bad
 * arguments are refused by HRESULT before the engine is touched. Later failures land in the error
 * state shared with the grid while the call still returns S_OK, so clients learn of them from the
 * grid's LastErrorCode.
 */
#include "grid_rows.h"

#include "gv/frame/companion_object.h"
#include "gv/frame/errors.h"
#include "gv/frame/object.h"
#include "gv/typelib/gvraster.h"

namespace gv::raster::objects {
namespace {

class GridRows final : public gv::frame::CompanionObject<IgvGridRows> {
 public:
  // Binds the slot itself, not a copy of the pointer, which would keep a closed engine alive.
  GridRows(IUnknown* owner, std::shared_ptr<EngineGrid>& engine, gv::frame::CommonState& common)
      : CompanionObject(owner), engine_(engine), common_(common) {}

  HRESULT STDMETHODCALLTYPE GetRowValues(LONG Row, LONG Column, LONG Count, DOUBLE* Values) override {
    if (Count < 0) return E_INVALIDARG;
    // A null array is accepted with a Count of 0, an empty run.
    if (!Values && Count > 0) return E_POINTER;
    auto body = [&] {
      if (!engine_) {
        // As Value: 0 for each cell, and each read records 401.
        for (LONG i = 0; i < Count; ++i) {
          Values[i] = 0.0;
          common_.recordError(gv::frame::kGridNotInitialized);
        }
        return;
      }
      // Column 5 with Count 3 puts cells 5, 6 and 7 of the row into Values[0] to Values[2].
      engine_->getRow(Row, Column, Count, Values);
    };
    return guarded(body);
  }

  HRESULT STDMETHODCALLTYPE PutRowValues(LONG Row, LONG Column, LONG Count, DOUBLE* Values) override {
    if (Count < 0) return E_INVALIDARG;
    if (!Values && Count > 0) return E_POINTER;
    auto body = [&] {
      if (engine_) engine_->setRow(Row, Column, Count, Values);  // no grid: nothing happens, as Value
    };
    return guarded(body);
  }

 private:
  // Nothing escapes: running out of memory records 409, anything else 5.
  template <class Body>
  HRESULT guarded(Body& body) {
    if (const long failure = gv::frame::failureOf(body); failure != gv::frame::kNoError) common_.recordError(failure);
    return S_OK;
  }

  // Alive while the companion holds its grid.
  std::shared_ptr<EngineGrid>& engine_;
  gv::frame::CommonState& common_;
};

}  // namespace

HRESULT queryGridRows(IUnknown* owner, std::shared_ptr<EngineGrid>& engine, gv::frame::CommonState& common,
                      void** object) {
  return gv::frame::makeCompanionObject<GridRows>(object, owner, engine, common);
}

}  // namespace gv::raster::objects
