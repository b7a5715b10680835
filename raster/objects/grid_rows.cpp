#include "grid_rows.h"

#include <new>

#include "gv/frame/companion_object.h"
#include "gv/frame/errors.h"
#include "gv/typelib/gvraster.h"

namespace gv::raster::objects {
namespace {

class GridRows final : public gv::frame::CompanionObject<IgvGridRows> {
 public:
  GridRows(IUnknown* owner, std::shared_ptr<EngineGrid>& engine, gv::frame::CommonState& common)
      : CompanionObject(owner), engine_(engine), common_(common) {}

  HRESULT STDMETHODCALLTYPE GetRowValues(LONG Row, LONG Column, LONG Count, DOUBLE* Values) override {
    if (Count < 0) return E_INVALIDARG;
    if (!Values && Count > 0) return E_POINTER;
    try {
      if (!engine_) {
        // As Value: 0 for each cell, and each read records 401.
        for (LONG i = 0; i < Count; ++i) {
          Values[i] = 0.0;
          common_.recordError(gv::frame::kGridNotInitialized);
        }
        return S_OK;
      }
      engine_->getRow(Row, Column, Count, Values);
    } catch (const std::bad_alloc&) {
      common_.recordError(gv::frame::kCouldntAllocateMemory);
    } catch (...) {
      common_.recordError(gv::frame::kUnrecoverableError);
    }
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE PutRowValues(LONG Row, LONG Column, LONG Count, DOUBLE* Values) override {
    if (Count < 0) return E_INVALIDARG;
    if (!Values && Count > 0) return E_POINTER;
    try {
      if (engine_) engine_->setRow(Row, Column, Count, Values);  // no grid: nothing happens, as Value
    } catch (const std::bad_alloc&) {
      common_.recordError(gv::frame::kCouldntAllocateMemory);
    } catch (...) {
      common_.recordError(gv::frame::kUnrecoverableError);
    }
    return S_OK;
  }

 private:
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
