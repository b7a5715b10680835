#include "grid_rows.h"

#include <atomic>
#include <new>

#include "gv/frame/errors.h"
#include "gv/frame/module.h"
#include "gv/typelib/gvraster.h"

namespace gv::raster::objects {
namespace {

class GridRows final : public IgvGridRows {
 public:
  GridRows(IUnknown* owner, std::shared_ptr<EngineGrid>& engine, gv::frame::CommonState& common)
      : owner_(owner), engine_(engine), common_(common) {}

  // IUnknown: the grid's identity, so QueryInterface for anything but this
  // companion goes to the grid.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (riid == IID_IgvGridRows) {
      *object = static_cast<IgvGridRows*>(this);
      AddRef();
      return S_OK;
    }
    return owner_->QueryInterface(riid, object);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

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

 protected:
  ~GridRows() = default;

 private:
  gv::platform::ComPtr<IUnknown> owner_;  // keeps the grid, and so engine_ and common_, alive
  std::shared_ptr<EngineGrid>& engine_;
  gv::frame::CommonState& common_;
  std::atomic<ULONG> references_{0};
};

}  // namespace

HRESULT queryGridRows(IUnknown* owner, std::shared_ptr<EngineGrid>& engine, gv::frame::CommonState& common,
                      void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  auto* rows = new (std::nothrow) GridRows(owner, engine, common);
  if (!rows) return E_OUTOFMEMORY;
  return rows->QueryInterface(IID_IgvGridRows, object);
}

}  // namespace gv::raster::objects
