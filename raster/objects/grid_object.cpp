// gvGrid: one raster grid of any cell type. It owns at most one typed engine
// grid, chosen by the data type a client asks for or, for gvUnknown, by the
// grid manager's look at the file; cell values cross as VARIANTs of the cell
// type. Failures the engine records reach the client through LastErrorCode
// (the object's own code first, then the engine's).
#include <limits>
#include <memory>
#include <string>

#include "cell_values.h"
#include "classes.h"
#include "engine_grid.h"
#include "exact_open.h"
#include "grid_exact.h"
#include "gv/frame/server.h"
#include "gv/frame/variant_values.h"
#include "gv/raster/grid_manager.h"
#include "grid_rows.h"
#include "gv/typelib/gvraster_bases.h"
#include "progress_relay.h"

namespace gv::raster::objects {
namespace {

using gv::frame::result;
using gv::platform::Bstr;
using gv::platform::bstrToUtf8;

constexpr std::u16string_view kFilterWithEsri =
    u"All Supported Grid Formats|sta.adf;*.bgd;*.asc;????cel0.ddf|Vexa Binary (*.bgd)|*.bgd|"
    u"ASCII Text (*.asc)|*.asc|ESRI Grid|sta.adf|USGS SDTS 30m|????cel0.ddf";
constexpr std::u16string_view kFilterWithoutEsri =
    u"All Supported Grid Formats|*.bgd;*.asc;????cel0.ddf|Vexa Binary (*.bgd)|*.bgd|"
    u"ASCII Text (*.asc)|*.asc|USGS SDTS 30m|????cel0.ddf";

// The automation enum as the engine's; values outside it are no format.
GRID_TYPE gridTypeOf(gvGridFileType type) {
  if (type < gvInvalidGridFileType || type > gvUseExtension) return INVALID_GRID_TYPE;
  return static_cast<GRID_TYPE>(type);
}

bool isCellType(LONG type) { return type >= gvShort && type <= gvDouble; }

LONG clampedToLong(long value) {
  if (value < std::numeric_limits<LONG>::min()) return std::numeric_limits<LONG>::min();
  if (value > std::numeric_limits<LONG>::max()) return std::numeric_limits<LONG>::max();
  return static_cast<LONG>(value);
}

// Cell-valued results that find no grid are a short 0, not VT_EMPTY.
void shortZero(VARIANT& out) {
  out.vt = VT_I2;
  out.iVal = 0;
}

class Grid final : public gv::frame::ObjectBase<IgvGrid>, private ExactOpener {
 public:
  // The row and exact-type companions (grid_rows.h, grid_exact.h) besides
  // the default interface.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (object && riid == IID_IgvGridRows) return queryGridRows(this, engine_, common_, object);
    if (object && riid == IID_IgvGridExact) return queryGridExact(this, *this, common_, object);
    return ObjectBase::QueryInterface(riid, object);
  }

 private:
  void getHeader(IgvHeader*& pVal) override {
    {
      if (!requireGrid()) return;
      // A fresh gvHeader through its class factory, as any client would
      // make one; when that fails the result is none and nothing is recorded.
      gv::platform::ComPtr<IgvHeader> header;
      if (FAILED(gv::platform::createInstance(CLSID_gvHeader, header)) || !header) return;
      const std::shared_ptr<EngineGrid> engine = engine_;
      HeaderFields fields = engine->header();
      header->put_dX(fields.dX);
      header->put_dY(fields.dY);
      header->put_NodataValue(*fields.nodata.get());
      header->put_Notes(Bstr(fields.notes).get());
      header->put_Projection(Bstr(fields.projection).get());
      header->put_NumberCols(clampedToLong(fields.columns));
      header->put_NumberRows(clampedToLong(fields.rows));
      header->put_XllCenter(fields.xllCenter);
      header->put_YllCenter(fields.yllCenter);
      pVal = header.detach();
    }
  }

  void getValue(LONG Column, LONG Row, VARIANT& pVal) override {
    shortZero(pVal);
    {
      if (!requireGrid()) return;
      engine_->getValue(Column, Row, &pVal);
    }
  }

  void putValue(LONG Column, LONG Row, const VARIANT& newVal) override {
    {
      if (!engine_) return;  // nothing happens and nothing is recorded
      double value = 0;
      if (!gv::frame::variantToDouble(newVal, value)) {
        common_.recordError(gv::frame::kInvalidVariantType);
        return;
      }
      engine_->setValue(Column, Row, value);
    }
  }

  void getInRam(LONG& pVal) override {
    pVal = 1;
    {
      if (requireGrid()) pVal = engine_->inRam() ? 1 : 0;
    }
  }

  void getMaximum(VARIANT& pVal) override {
    shortZero(pVal);
    {
      if (requireGrid()) engine_->maximum(&pVal);
    }
  }

  void getMinimum(VARIANT& pVal) override {
    shortZero(pVal);
    {
      if (requireGrid()) engine_->minimum(&pVal);
    }
  }

  void getDataType(gvDataType& pVal) override {
    pVal = gvUnknown;
    {
      // DATA_TYPE and gvDataType share their values.
      if (requireGrid()) pVal = static_cast<gvDataType>(engine_->dataType());
    }
  }

  void getFilename(BSTR& pVal) override {
    pVal = SysAllocStringLen(filename_.get(), SysStringLen(filename_.get()));
  }

  // The object's own code when it has one, else the engine's; both are 0
  // afterwards.
  long takeLastError() noexcept override {
    long code = common_.takeError();
    const long engineCode = engine_ ? engine_->lastErrorCode() : 0;
    if (code == 0) code = engineCode;
    return code;
  }

  // cBack is the callback in effect for the whole call (the base sets it
  // before its guard), so even a failure the guard records reaches it.
  void doOpen(BSTR Filename, gvDataType DataType, VARIANT_BOOL InRam, gvGridFileType GridFileType,
              VARIANT_BOOL& retval) override {
    {
      closeGrid();
      const std::string name = bstrToUtf8(Filename);
      const GRID_TYPE fileType = gridTypeOf(GridFileType);

      DATA_TYPE cellType;
      if (isCellType(DataType)) {
        cellType = static_cast<DATA_TYPE>(DataType);
      } else if (DataType == gvUnknown) {
        cellType = GridManager().getGridDataType(name.c_str(), fileType);
        if (!isCellType(cellType)) {
          common_.recordError(gv::frame::kInvalidDataType);
          return;
        }
      } else {
        return;  // no cell type at all: nothing opened, nothing recorded
      }

      std::shared_ptr<EngineGrid> engine = makeEngineGrid(cellType);
      if (!engine->open(name, InRam != 0, fileType, progressTo(common_))) {
        recordEngineFailure(*engine, gv::frame::kInvalidFile);
        return;
      }
      engine_ = std::move(engine);
      filename_ = Bstr::attach(SysAllocStringLen(Filename, SysStringLen(Filename)));
      retval = result(true);
    }
  }

  // Open in memory in the smallest cell type that holds the file
  // (exact_open.h); the same failures and codes as Open with gvUnknown.
  void openExact(BSTR Filename, gvGridFileType GridFileType, VARIANT_BOOL& retval) override {
    closeGrid();
    const GRID_TYPE fileType = gridTypeOf(GridFileType);
    ExactOpening opened = openSmallestExact(bstrToUtf8(Filename), fileType, progressTo(common_));
    if (!opened.grid) {
      if (opened.failed) {
        recordEngineFailure(*opened.failed, gv::frame::kInvalidFile);
      } else {
        common_.recordError(gv::frame::kInvalidDataType);
      }
      return;
    }
    engine_ = std::move(opened.grid);
    filename_ = Bstr::attach(SysAllocStringLen(Filename, SysStringLen(Filename)));
    retval = result(true);
  }

  void doCreateNew(BSTR Filename, IgvHeader* Header, gvDataType DataType, const VARIANT& InitialValue,
                   VARIANT_BOOL InRam, gvGridFileType GridFileType, VARIANT_BOOL& retval) override {
    {
      closeGrid();

      double initialValue = 0;
      if (!gv::frame::variantToDouble(InitialValue, initialValue)) {
        common_.recordError(gv::frame::kInvalidVariantType);
        return;
      }
      if (!Header) {
        common_.recordError(gv::frame::kParameterWasNull);
        return;
      }
      if (!isCellType(DataType)) {
        common_.recordError(gv::frame::kInvalidDataType);
        return;
      }

      HeaderFields fields = readHeader(*Header);
      std::shared_ptr<EngineGrid> engine = makeEngineGrid(static_cast<DATA_TYPE>(DataType));
      switch (engine->initialize(bstrToUtf8(Filename), fields, initialValue, InRam != 0, gridTypeOf(GridFileType))) {
        case EngineGrid::InitializeResult::ok:
          break;
        case EngineGrid::InitializeResult::badNodata:
          common_.recordError(gv::frame::kInvalidVariantType);
          return;
        case EngineGrid::InitializeResult::failed:
          recordEngineFailure(*engine, gv::frame::kCouldntCreateFile);
          return;
      }
      engine_ = std::move(engine);
      filename_ = Bstr::attach(SysAllocStringLen(Filename, SysStringLen(Filename)));
      retval = result(true);
    }
  }

  void doClose(VARIANT_BOOL& retval) override { retval = result(closeGrid()); }

  void doSave(BSTR Filename, gvGridFileType GridFileType, VARIANT_BOOL& retval) override {
    if (!requireGrid()) return;
    // Progress runs the client's code, which may close this grid: the call
    // keeps the engine, which then stops at its next report, removes its
    // temporary and leaves the target as it was.
    const std::shared_ptr<EngineGrid> engine = engine_;
    if (!engine->save(bstrToUtf8(Filename), gridTypeOf(GridFileType), progressTo(common_))) {
      recordEngineFailure(*engine, gv::frame::kCouldntCreateFile);
      return;
    }
    // Saving in place (no name) leaves the grid where it was; a grid closed
    // meanwhile has no name to keep.
    if (engine_ == engine && SysStringLen(Filename) > 0)
      filename_ = Bstr::attach(SysAllocStringLen(Filename, SysStringLen(Filename)));
    retval = result(true);
  }

  void doClear(const VARIANT& ClearValue, VARIANT_BOOL& retval) override {
    {
      if (!requireGrid()) return;
      double value = 0;
      if (!gv::frame::variantToDouble(ClearValue, value)) {
        common_.recordError(gv::frame::kInvalidVariantType);
        return;
      }
      engine_->clear(value);
      retval = result(true);
    }
  }

  void doProjToCell(DOUBLE x, DOUBLE y, LONG& Column, LONG& Row) override {
    {
      if (!engine_) {
        Column = -1;
        Row = -1;
        common_.recordError(gv::frame::kGridNotInitialized);
        return;
      }
      long column = Column, row = Row;  // the engine leaves them alone for a zero cell size
      engine_->projToCell(x, y, column, row);
      Column = clampedToLong(column);
      Row = clampedToLong(row);
    }
  }

  void doCellToProj(LONG Column, LONG Row, DOUBLE& x, DOUBLE& y) override {
    {
      if (!engine_) {
        x = 0.0;
        y = 0.0;
        common_.recordError(gv::frame::kGridNotInitialized);
        return;
      }
      engine_->cellToProj(Column, Row, x, y);
    }
  }

  // Asks on every call: an ESRI installation may come or go.
  void getCdlgFilter(BSTR& pVal) override {
    {
      const std::u16string_view text = GridManager().canUseEsriGrids() ? kFilterWithEsri : kFilterWithoutEsri;
      pVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    }
  }

  bool requireGrid() {
    if (engine_) return true;
    common_.recordError(gv::frame::kGridNotInitialized);
    return false;
  }

  // The engine's result, or true without a grid; the grid is gone either way.
  bool closeGrid() {
    bool closed = true;
    if (engine_) closed = engine_->close();
    engine_.reset();
    filename_ = Bstr(u"");
    return closed;
  }

  // A failed engine call: the engine's code becomes the object's and is
  // reported. An engine that failed without a code (a file whose cells run
  // out early) still leaves the client a reason: fallback.
  void recordEngineFailure(EngineGrid& engine, long fallback) {
    const long code = engine.lastErrorCode();
    common_.recordError(code != 0 ? code : fallback);
  }

  // The client's header, read through its interface in the order the grid
  // has always read it.
  static HeaderFields readHeader(IgvHeader& header) {
    HeaderFields fields;
    header.get_dX(&fields.dX);
    header.get_dY(&fields.dY);
    header.get_NodataValue(fields.nodata.get());
    Bstr notes, projection;
    header.get_Notes(notes.out());
    fields.notes = notes.utf8();
    header.get_Projection(projection.out());
    fields.projection = projection.utf8();
    LONG columns = 0, rows = 0;
    header.get_NumberCols(&columns);
    header.get_NumberRows(&rows);
    fields.columns = columns;
    fields.rows = rows;
    header.get_XllCenter(&fields.xllCenter);
    header.get_YllCenter(&fields.yllCenter);
    return fields;
  }

  // Shared so that each call holds the engine it works on: a callback that
  // closes the grid (or opens another in it) mid-call drops only the
  // object's hold, never the engine under the running call.
  std::shared_ptr<EngineGrid> engine_;
  Bstr filename_{u""};
};

}  // namespace

HRESULT createGrid(REFIID riid, void** object) { return gv::frame::createObject<Grid>(riid, object); }

}  // namespace gv::raster::objects
