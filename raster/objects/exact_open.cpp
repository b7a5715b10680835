// An ASCII grid is read straight into floats, as most grids' values are:
// each cell is parsed as a grid of doubles parses it and kept as the float
// that holds it exactly, so the cells take half the memory and no grid of
// doubles is ever made. At the first value no float holds the read starts
// over in doubles. Any other grid is read in its own type. The cells then
// go to the smallest type that holds them, converted on the worker threads.
#include "exact_open.h"

#include "gv/raster/grid_manager.h"

namespace gv::raster::objects {
namespace {

// Progress of a read that may start over: a percentage is passed on only
// when it passes the last one, so the reports rise as for one read.
class RisingProgress {
 public:
  explicit RisingProgress(ProgressFn to) : to_(to) {}
  ProgressFn fn() { return to_ ? ProgressFn(&relay, this) : ProgressFn(); }

 private:
  static void relay(void* self, int percent, const char* message) {
    auto& rising = *static_cast<RisingProgress*>(self);
    if (percent <= rising.last_) return;
    rising.last_ = percent;
    rising.to_(percent, message);
  }
  ProgressFn to_;
  int last_ = -1;
};

ExactOpening failedWith(std::shared_ptr<EngineGrid> engine) { return ExactOpening{nullptr, std::move(engine)}; }

}  // namespace

ExactOpening openSmallestExact(const std::string& name, GRID_TYPE type, ProgressFn cb) {
  const GridManager manager;
  const GRID_TYPE format = type == USE_EXTENSION ? manager.getGridType(name.c_str()) : type;
  // The type Open gives the file, which holds every value.
  const DATA_TYPE own = manager.getGridDataType(name.c_str(), format);
  std::shared_ptr<EngineGrid> grid;
  CellTypeFits fits;
  if (format == ASCII_GRID) {
    RisingProgress progress(cb);
    grid = makeEngineGrid(FLOAT_TYPE);
    if (!grid->openAsciiExactly(name, progress.fn(), fits)) {
      if (holdsExactly<float>(fits)) return failedWith(std::move(grid));
      grid = makeEngineGrid(DOUBLE_TYPE);
      if (!grid->openAsciiExactly(name, progress.fn(), fits)) return failedWith(std::move(grid));
    }
  } else {
    grid = makeEngineGrid(own);
    if (!grid) return {};
    if (!grid->open(name, true, format, cb)) return failedWith(std::move(grid));
    fits = grid->cellTypeFits();
  }
  const DATA_TYPE smallest = smallestTypeAllowed(fits, own);
  if (smallest == grid->dataType()) return ExactOpening{std::move(grid), nullptr};
  std::shared_ptr<EngineGrid> narrow = makeEngineGrid(smallest);
  if (!narrow->convertFrom(*grid)) return failedWith(std::move(narrow));
  return ExactOpening{std::move(narrow), nullptr};
}

}  // namespace gv::raster::objects
