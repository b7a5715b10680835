/*
 * Turns a grid and its colour scheme into a new image by wrapping grid, image and scheme in small
 * adapters for cells, pixels and breaks and handing these to renderGrid. Header numbers, lighting
 * and break bounds are first copied into plain settings, which the renderer can use without
 * interface calls. During rendering a progress callback compares the grid with a snapshot, and the
 * image is dropped if the grid has changed. The georeference is set last, and the caller receives
 * the only reference held here.
 */
#include "objects/grid_to_image.h"

#include <vector>

#include "gv/frame/errors.h"
#include "gv/frame/object_progress.h"
#include "gv/frame/variant_values.h"
#include "gv/platform/variant.h"
#include "objects/grid_cells.h"
#include "objects/grid_watch.h"
#include "objects/row_companion_choice.h"
#include "render/grid_render.h"

namespace gv::analysis::objects {
namespace {

using gv::platform::ComPtr;

// ---- cells ----

// Cells through the grid's row companion when it offers one, else through Value.
class GridCells final : public CellSource {
 public:
  explicit GridCells(IgvGrid& grid) : cells_(grid) {}
  void read(long row, long first, long count, double* out) override { cells_.read(row, first, count, out); }

 private:
  GridRowAccess cells_;
};

// ---- pixels ----

class CompanionPixels final : public PixelSink {
 public:
  explicit CompanionPixels(ComPtr<IgvImageRows> rows) : rows_(std::move(rows)) {}
  void write(long row, long count, const std::uint32_t* colours, const std::uint8_t* written) override {
    const LONG r = static_cast<LONG>(row), n = static_cast<LONG>(count);
    // A null written means that the whole row is coloured, so it is sent without first fetching
    // what the image holds.
    if (!written) {
      rows_->PutRowColors(r, 0, n, const_cast<OLE_COLOR*>(colours));
      return;
    }
    // Pixels left unwritten keep what the image holds.
    merged_.resize(static_cast<std::size_t>(count));
    // The present row is fetched, overlaid and sent back whole. With written 1, 0, 1, pixels 0 and
    // 2 take their new colours and pixel 1 goes back as it was read.
    rows_->GetRowColors(r, 0, n, merged_.data());
    for (long c = 0; c < count; ++c)
      if (written[c]) merged_[static_cast<std::size_t>(c)] = colours[c];
    rows_->PutRowColors(r, 0, n, merged_.data());
  }

 private:
  ComPtr<IgvImageRows> rows_;
  // Kept as a member so that its storage is reused from row to row.
  std::vector<OLE_COLOR> merged_;
};

class ValuePixels final : public PixelSink {
 public:
  explicit ValuePixels(IgvImage& image) : image_(image) {}
  // The image's Value takes the row before the column, the reverse of the grid's Value; swapping
  // them would transpose the picture.
  void write(long row, long count, const std::uint32_t* colours, const std::uint8_t* written) override {
    for (long c = 0; c < count; ++c)
      if (!written || written[c])
        image_.put_Value(static_cast<LONG>(row), static_cast<LONG>(c), static_cast<LONG>(colours[c]));
  }

 private:
  IgvImage& image_;
};

// ---- breaks ----

class SchemeBreaks final : public BreakSource {
 public:
  explicit SchemeBreaks(IgvColorInfo& scheme) : scheme_(scheme) {}
  // Returns false and leaves out untouched when the scheme gives no break for the index.
  bool colours(long index, BreakColours& out) override {
    ComPtr<IgvBreakInfo> brk;
    scheme_.get_Break(static_cast<LONG>(index), brk.put());
    if (!brk) return false;
    OLE_COLOR high = 0, low = 0;
    gvColoringType type = gvHillshade;
    gvGradientModel model = gvLinear;
    brk->get_HighColor(&high);
    brk->get_LowColor(&low);
    brk->get_HighValue(&out.highValue);
    brk->get_LowValue(&out.lowValue);
    brk->get_ColoringType(&type);
    brk->get_GradientModel(&model);
    out.high = high;
    out.low = low;
    out.coloringType = type;
    out.gradientModel = model;
    return true;
  }

 private:
  IgvColorInfo& scheme_;
};

// Held apart from the render settings because only the finished image needs it, not the rendering.
struct Georeference {
  double xllCenter = 0.0, yllCenter = 0.0, dX = 1.0, dY = 1.0;
};

}  // namespace

IgvImage* gridToImage(gv::frame::CommonState& state, IgvGrid* grid, IgvColorInfo* scheme) {
  if (!grid || !scheme) {
    state.recordError(gv::frame::kParameterWasNull);
    return nullptr;
  }

  // The grid's header, a snapshot read once.
  RenderSettings settings;
  Georeference geo;
  {
    ComPtr<IgvHeader> header;
    grid->get_Header(header.put());
    if (header) {
      LONG cols = 0, rows = 0;
      header->get_NumberCols(&cols);
      header->get_NumberRows(&rows);
      header->get_XllCenter(&geo.xllCenter);
      header->get_YllCenter(&geo.yllCenter);
      gv::platform::Variant nodata;
      header->get_NodataValue(nodata.get());
      settings.nodata = numberOf(*nodata.get());
      header->get_dX(&geo.dX);
      header->get_dY(&geo.dY);
      settings.columns = cols;
      settings.rows = rows;
    }
  }
  if (settings.columns < 1 || settings.rows < 1) {
    state.recordError(gv::frame::kRowsOrColumnsZero);
    return nullptr;
  }

  // The scheme's lighting, read once.
  OLE_COLOR noData = 0;
  scheme->get_NoDataColor(&noData);
  settings.noDataColour = noData;
  scheme->get_AmbientIntensity(&settings.lighting.ambient);
  scheme->get_LightSourceIntensity(&settings.lighting.intensity);
  {
    ComPtr<IgvVector> light;
    scheme->GetLightSource(light.put());
    if (light) {
      light->get_i(&settings.lighting.light.x);
      light->get_j(&settings.lighting.light.y);
      light->get_k(&settings.lighting.light.z);
    }
  }

  // The smart pointer owns the image until the detach at the end, so each early return below
  // releases it.
  ComPtr<IgvImage> image;
  if (FAILED(gv::platform::createInstance(CLSID_gvImage, image)) || !image) {
    state.recordError(gv::frame::kUnableToRetrieveComObject);
    return nullptr;
  }
  // An image that cannot hold the grid (its pixels cannot be had) would be
  // handed back empty after a whole rendering into nothing: the failure is
  // the image's, and it is passed on with the image's code.
  VARIANT_BOOL created = 0;
  image->CreateNew(static_cast<LONG>(settings.columns), static_cast<LONG>(settings.rows), &created);
  if (!created) {
    // The image's own code is recorded when it is not 0; otherwise the failure is recorded as a
    // lack of memory.
    LONG code = 0;
    image->get_LastErrorCode(&code);
    state.recordError(code != 0 ? static_cast<long>(code) : static_cast<long>(gv::frame::kCouldntAllocateMemory));
    return nullptr;
  }

  // Break bounds, read once so that finding a cell's break asks nothing.
  LONG count = 0;
  scheme->get_NumBreaks(&count);
  for (LONG i = 0; i < count; ++i) {
    BreakBounds bounds;
    ComPtr<IgvBreakInfo> brk;
    scheme->get_Break(i, brk.put());
    if (brk) {
      brk->get_LowValue(&bounds.low);
      brk->get_HighValue(&bounds.high);
    } else {
      bounds.low = 1.0;  // a break that is not there holds no value
      bounds.high = 0.0;
    }
    // A missing break gets an entry too, so that bounds[i] stays break i of the scheme. Skipping
    // it would shift the later entries against the index that SchemeBreaks passes to get_Break.
    settings.bounds.push_back(bounds);
  }

  ComPtr<IgvImageRows> imageRows;
  // Stays null when row companions are not wanted or the image offers none, and that decides which
  // sink renderGrid gets. CompanionPixels is built even then, but must not be written to, because
  // it uses its pointer without a test.
  if (rowCompanionsWanted()) imageRows = image.as<IgvImageRows>();
  GridCells cells(*grid);
  CompanionPixels companionPixels(imageRows);
  ValuePixels valuePixels(*image.get());
  SchemeBreaks breaks(*scheme);

  gv::frame::ObjectProgress progress(state, "GridToImage");
  const GridShape shape = gridShape(*grid);
  GridWatch watch(*grid, shape, progress);
  // Set by the callback and read after renderGrid returns, so that a rendering broken off because
  // the grid changed can be told from a finished one. The callback reports progress before it
  // checks the grid, since the report may run caller code that closes or reopens it.
  bool changed = false;
  renderGrid(settings, cells,
             imageRows ? static_cast<PixelSink&>(companionPixels) : valuePixels, breaks,
             [&](std::int64_t done, std::int64_t total) {
               progress.update(done, total);
               changed = !watch.unchanged();
               return !changed;
             });
  if (changed) {
    state.recordError(gv::frame::kUnrecoverableError);
    return nullptr;
  }

  // These values come from the header read at the start, and the check above has already refused a
  // grid whose layout was seen to change.
  image->put_XllCenter(geo.xllCenter);
  image->put_YllCenter(geo.yllCenter);
  image->put_dX(geo.dX);
  image->put_dY(geo.dY);
  return image.detach();
}

}  // namespace gv::analysis::objects
