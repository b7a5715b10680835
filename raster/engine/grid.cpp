// The type-dispatching grid over the four typed grids.
#include "gv/raster/grid.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <new>

#include "gv/frame/number_rules.h"
#include "gv/raster/esri_use.h"
#include "gv/raster/grid_manager.h"

namespace gv::raster {
namespace {

// Builds the header type of one typed grid from the double-based header, field by field. Only the
// no-data value changes type on the way; sizes, cell spacing, the centre of the lower left cell
// and the texts are handed over as they are.
template <typename TypedHeader>
TypedHeader convertHeader(header& h) {
  TypedHeader out;
  out.setNumberCols(h.getNumberCols());
  out.setNumberRows(h.getNumberRows());
  // The same conversion that setValue, clear and initialize apply to cell values, so a double
  // given both as no-data value and as a cell value ends up as the same T. In a float grid 0.1
  // becomes the same float in both places, and the two still compare equal.
  out.setNodataValue(gv::frame::cellFromDouble<typename TypedHeader::nodata_type>(h.getNodataValue()));
  out.setDx(h.getDx());
  out.setDy(h.getDy());
  out.setXllcenter(h.getXllcenter());
  out.setYllcenter(h.getYllcenter());
  out.setProjection(h.getProjection().c_str());
  out.setNotes(h.getNotes().c_str());
  return out;
}

}  // namespace

grid::grid() { esriRegisterUse(); }

// The order matters: members are destroyed only after this body, so without the explicit close the
// typed grid would outlive the use registered in the constructor.
grid::~grid() {
  close();
  esriReleaseUse();
}

dHeader grid::dh_copyFromHeader(header& h) { return convertHeader<dHeader>(h); }
fHeader grid::fh_copyFromHeader(header& h) { return convertHeader<fHeader>(h); }
lHeader grid::lh_copyFromHeader(header& h) { return convertHeader<lHeader>(h); }
sHeader grid::sh_copyFromHeader(header& h) { return convertHeader<sHeader>(h); }

// The cell type comes from the file, not from the caller: it selects which typed grid is made, and
// that grid then does the reading. When the typed open returns false the grid stays held, so
// LastErrorCode can still ask it for the reason.
bool grid::open(const char* filename, bool inRam, GRID_TYPE type, ProgressFn cb) {
  // The former grid is gone from here on, even if the new file cannot be opened.
  close();
  try {
    switch (GridManager().getGridDataType(filename, type)) {
      case DOUBLE_TYPE:
        grid_ = std::make_unique<dGrid>();
        break;
      case FLOAT_TYPE:
        grid_ = std::make_unique<fGrid>();
        break;
      case LONG_TYPE:
        grid_ = std::make_unique<lGrid>();
        break;
      case SHORT_TYPE:
        grid_ = std::make_unique<sGrid>();
        break;
      default:
        return false;
    }
  } catch (const std::bad_alloc&) {
    grid_ = std::monostate{};
    return false;
  }
  return std::visit(
      [&](auto& g) {
        // Not reached at run time, since every case that gets past the switch has stored a grid;
        // the branch is there because visit must compile for the empty alternative too.
        if constexpr (std::is_same_v<std::decay_t<decltype(g)>, std::monostate>) {
          return false;
        } else {
          return g->open(filename, inRam, type, cb);
        }
      },
      grid_);
}

// Here the caller chooses the cell type. The header and the initial value are converted to it
// before the typed grid sees them.
bool grid::initialize(const char* filename, header h, double initialValue, DATA_TYPE dataType,
                      bool inRam, GRID_TYPE type) {
  close();
  try {
    switch (dataType) {
      case DOUBLE_TYPE: {
        // The grid is stored before it is initialized, so it stays held when initialize returns
        // false and LastErrorCode can be read from it.
        auto& g = grid_.emplace<std::unique_ptr<dGrid>>(std::make_unique<dGrid>());
        return g->initialize(filename, dh_copyFromHeader(h), gv::frame::cellFromDouble<double>(initialValue), inRam, type);
      }
      case FLOAT_TYPE: {
        auto& g = grid_.emplace<std::unique_ptr<fGrid>>(std::make_unique<fGrid>());
        return g->initialize(filename, fh_copyFromHeader(h), gv::frame::cellFromDouble<float>(initialValue), inRam, type);
      }
      case LONG_TYPE: {
        auto& g = grid_.emplace<std::unique_ptr<lGrid>>(std::make_unique<lGrid>());
        return g->initialize(filename, lh_copyFromHeader(h), gv::frame::cellFromDouble<std::int32_t>(initialValue), inRam, type);
      }
      case SHORT_TYPE: {
        auto& g = grid_.emplace<std::unique_ptr<sGrid>>(std::make_unique<sGrid>());
        return g->initialize(filename, sh_copyFromHeader(h), gv::frame::cellFromDouble<std::int16_t>(initialValue), inRam, type);
      }
      default:
        return false;
    }
  } catch (const std::bad_alloc&) {
    // Memory may run out inside the typed initialize, with the grid already stored; dropping it
    // leaves the empty state rather than a half-made grid.
    grid_ = std::monostate{};
    return false;
  }
}

// Calls f with the held typed grid, or returns otherwise when there is none.
#define GV_WITH_GRID(otherwise, expr)                                              \
  return std::visit(                                                               \
      [&](auto& g) {                                                               \
        if constexpr (std::is_same_v<std::decay_t<decltype(g)>, std::monostate>) { \
          return otherwise;                                                        \
        } else {                                                                   \
          return expr;                                                             \
        }                                                                          \
      },                                                                           \
      grid_)

bool grid::save(const char* filename, GRID_TYPE type, ProgressFn cb) {
  GV_WITH_GRID(false, g->save(filename, type, cb));
}

// True when nothing is held, so closing twice is harmless.
bool grid::close() {
  const bool ok = std::visit(
      [](auto& g) {
        if constexpr (std::is_same_v<std::decay_t<decltype(g)>, std::monostate>) {
          return true;
        } else {
          return g->close();
        }
      },
      grid_);
  // The typed grid is destroyed whatever its close returned, so a failed close cannot be tried
  // again.
  grid_ = std::monostate{};
  return ok;
}

// The cast gives each alternative the return type double, as std::visit requires one type for all
// of them.
double grid::getValue(int column, int row) {
  GV_WITH_GRID(0.0, static_cast<double>(g->getValue(column, row)));
}

// Reads the cell as getValue does; only the answer without a grid differs, -1 here and 0 there.
double grid::operator()(int column, int row) {
  GV_WITH_GRID(-1.0, static_cast<double>(g->getValue(column, row)));
}

void grid::setValue(int column, int row, double value) {
  std::visit(
      [&](auto& g) {
        if constexpr (!std::is_same_v<std::decay_t<decltype(g)>, std::monostate>) {
          using T = typename std::decay_t<decltype(*g)>::cell_type;
          g->setValue(column, row, gv::frame::cellFromDouble<T>(value));
        }
      },
      grid_);
}

void grid::clear(double value) {
  std::visit(
      [&](auto& g) {
        if constexpr (!std::is_same_v<std::decay_t<decltype(g)>, std::monostate>) {
          using T = typename std::decay_t<decltype(*g)>::cell_type;
          g->clear(gv::frame::cellFromDouble<T>(value));
        }
      },
      grid_);
}

// The -1 for no grid can also be a real extreme; getDataType tells the two apart.
double grid::maximum() { GV_WITH_GRID(-1.0, static_cast<double>(g->maximum())); }
double grid::minimum() { GV_WITH_GRID(-1.0, static_cast<double>(g->minimum())); }
bool grid::inRam() { GV_WITH_GRID(true, g->inRam()); }

DATA_TYPE grid::getDataType() const {
  // The numbers are positions in the variant, 0 being the empty state. Reordering its alternatives
  // would silently change the answers here and break the std::get calls in setHeader.
  switch (grid_.index()) {
    case 1:
      return DOUBLE_TYPE;
    case 2:
      return FLOAT_TYPE;
    case 3:
      return LONG_TYPE;
    case 4:
      return SHORT_TYPE;
    default:
      return INVALID_DATA_TYPE;
  }
}

// The result is a separate copy: changes to it reach the grid only through setHeader. Without a
// grid it is a default header.
header grid::copyToHeader() {
  return std::visit(
      [](auto& g) {
        header out;
        if constexpr (!std::is_same_v<std::decay_t<decltype(g)>, std::monostate>) {
          const auto typed = g->getHeader();
          out.setDx(typed.getDx());
          out.setDy(typed.getDy());
          // Widened just as getValue widens cells, so for a float grid a no-data value of 0.1 and
          // a cell holding it both come out as about 0.10000000149 and match.
          out.setNodataValue(static_cast<double>(typed.getNodataValue()));
          out.setNotes(typed.getNotes().c_str());
          out.setNumberCols(typed.getNumberCols());
          out.setNumberRows(typed.getNumberRows());
          out.setProjection(typed.getProjection().c_str());
          out.setXllcenter(typed.getXllcenter());
          out.setYllcenter(typed.getYllcenter());
        }
        return out;
      },
      grid_);
}

header grid::getHeader() { return copyToHeader(); }

void grid::setHeader(header h) {
  switch (grid_.index()) {
    case 1:
      std::get<1>(grid_)->setHeader(dh_copyFromHeader(h));
      break;
    case 2:
      std::get<2>(grid_)->setHeader(fh_copyFromHeader(h));
      break;
    case 3:
      std::get<3>(grid_)->setHeader(lh_copyFromHeader(h));
      break;
    case 4:
      std::get<4>(grid_)->setHeader(sh_copyFromHeader(h));
      break;
    default:
      break;
  }
}

// Without a grid column and row are left untouched, so the caller should set them beforehand.
void grid::ProjToCell(double x, double y, long& column, long& row) {
  std::visit(
      [&](auto& g) {
        if constexpr (!std::is_same_v<std::decay_t<decltype(g)>, std::monostate>) {
          g->ProjToCell(x, y, column, row);
        }
      },
      grid_);
}

void grid::CellToProj(long column, long row, double& x, double& y) {
  std::visit(
      [&](auto& g) {
        if constexpr (!std::is_same_v<std::decay_t<decltype(g)>, std::monostate>) {
          g->CellToProj(column, row, x, y);
        }
      },
      grid_);
}

// The code lives in the typed grid, so it must be read before close, open or initialize discards
// that grid; afterwards an empty grid answers 0.
long grid::LastErrorCode() { GV_WITH_GRID(0L, g->LastErrorCode()); }

#undef GV_WITH_GRID

}  // namespace gv::raster
