// gvTin: a triangulated surface read from its text file (tin/surface_file.h),
// made from a grid's cell centres (tin/grid_surface.h) or saved again.
//
// Callbacks run inside Open, CreateNew and Save and may call back into the
// object. The surface held is never changed in place: each of those builds
// a new one and puts it in at its end, and Save writes the surface it
// started with, which it holds for the call, so a Close or Open from a
// callback frees nothing under a running member.
#include <memory>
#include <string>

#include "gv/frame/errors.h"
#include "gv/frame/object_progress.h"
#include "gv/frame/server.h"
#include "gv/platform/bstr.h"
#include "gv/typelib/gvanalysis_bases.h"
#include "objects/classes.h"
#include "objects/grid_cells.h"
#include "tin/grid_surface.h"
#include "tin/surface_file.h"

namespace gv::analysis::objects {
namespace {

namespace frame = gv::frame;
using gv::analysis::tin::Surface;

constexpr std::u16string_view kFilter = u"TIN Files (*.tin)|*.tin";

using SharedSurface = std::shared_ptr<const Surface>;

class TinObject final : public frame::ObjectBase<IgvTin> {
  // A file that cannot be read leaves the surface held before.
  void doOpen(BSTR Filename, VARIANT_BOOL& retval) override {
    const std::string path = gv::platform::bstrToUtf8(Filename);
    if (path.empty()) return common_.recordError(frame::kZeroLengthString);
    auto read = std::make_shared<Surface>();
    frame::ObjectProgress progress(common_, "Reading TIN");
    const auto told = [&](std::size_t done, std::size_t total) {
      progress.update(static_cast<int64_t>(done), static_cast<int64_t>(total));
    };
    switch (tin::readSurfaceFile(path, *read, told)) {
      case tin::ReadResult::kRead: break;
      case tin::ReadResult::kCannotOpen: return common_.recordError(frame::kCouldntOpenFile);
      case tin::ReadResult::kNotASurface: return common_.recordError(frame::kInvalidFile);
    }
    surface_ = std::move(read);
    filename_ = path;
    retval = frame::result(true);
  }

  void doCreateNew(IgvGrid* Grid, DOUBLE Deviation, VARIANT_BOOL& retval) override {
    if (!Grid) return common_.recordError(frame::kParameterWasNull);
    if (!(Deviation >= 0)) return common_.recordError(frame::kInvalidParameterValue);  // NaN too
    GridShape shape = gridShape(*Grid);
    if (shape.columns <= 0 || shape.rows <= 0) return common_.recordError(frame::kRowsOrColumnsZero);
    tin::GridLayout layout{shape.columns, shape.rows, shape.xllCenter, shape.yllCenter,
                           shape.dX,      shape.dY,   numberOf(*shape.nodata.get())};
    GridRowAccess cells(*Grid);
    frame::ObjectProgress progress(common_, "Triangulating Grid");
    // Callbacks run only inside reports: the grid is looked at after each
    // one that has rows still to read.
    const auto goOn = [&](long done, long total) {
      const int reported = progress.last();
      progress.update(done, total);
      return done == total || progress.last() == reported || stillShaped(*Grid, shape);
    };
    auto made = std::make_shared<Surface>();
    switch (tin::surfaceOfGrid(
        layout, [&](long row, double* out) { cells.read(row, 0, shape.columns, out); }, goOn, *made)) {
      case tin::GridSurfaceResult::kMade: break;
      case tin::GridSurfaceResult::kTooManyCells: return common_.recordError(frame::kCouldntAllocateMemory);
      case tin::GridSurfaceResult::kStopped: return common_.recordError(frame::kUnrecoverableError);
    }
    surface_ = std::move(made);
    filename_.clear();
    retval = frame::result(true);
  }

  void doSave(BSTR Filename, VARIANT_BOOL& retval) override {
    const std::string path = gv::platform::bstrToUtf8(Filename);
    if (path.empty()) return common_.recordError(frame::kZeroLengthString);
    const SharedSurface saving = surface_;
    frame::ObjectProgress progress(common_, "Writing TIN");
    const auto told = [&](std::size_t done, std::size_t total) {
      progress.update(static_cast<int64_t>(done), static_cast<int64_t>(total));
    };
    if (!tin::writeSurfaceFile(path, *saving, told)) return common_.recordError(frame::kCouldntCreateFile);
    // The file is now the surface's, unless a callback put another in.
    if (surface_ == saving) filename_ = path;
    retval = frame::result(true);
  }

  void doClose(VARIANT_BOOL& retval) override {
    surface_ = empty();
    filename_.clear();
    retval = frame::result(true);
  }

  // TriIndex is -1 where no triangle holds the point.
  void doSelect(DOUBLE X, DOUBLE Y, LONG& TriIndex, DOUBLE& Z, VARIANT_BOOL& retval) override {
    std::int32_t triangle = -1;
    double z = 0;
    const bool found = tin::locate(*surface_, X, Y, triangle, z);
    TriIndex = found ? triangle : -1;
    Z = found ? z : 0;
    retval = frame::result(found);
  }

  void getNumTriangles(LONG& pVal) override { pVal = static_cast<LONG>(surface_->triangles.size()); }
  void getNumVertices(LONG& pVal) override { pVal = static_cast<LONG>(surface_->vertices.size()); }
  void getCdlgFilter(BSTR& pVal) override {
    pVal = SysAllocStringLen(kFilter.data(), static_cast<UINT>(kFilter.size()));
  }
  void getFilename(BSTR& pVal) override { pVal = gv::platform::bstrFromUtf8(filename_); }

  void doTriangle(LONG TriIndex, LONG& vtx1Index, LONG& vtx2Index, LONG& vtx3Index) override {
    if (!triangleExists(TriIndex)) return common_.recordError(frame::kIndexOutOfBounds);
    const tin::Triangle& t = surface_->triangles[static_cast<std::size_t>(TriIndex)];
    vtx1Index = t.a;
    vtx2Index = t.b;
    vtx3Index = t.c;
  }
  void doVertex(LONG VtxIndex, DOUBLE& X, DOUBLE& Y, DOUBLE& Z) override {
    if (VtxIndex < 0 || static_cast<std::size_t>(VtxIndex) >= surface_->vertices.size())
      return common_.recordError(frame::kIndexOutOfBounds);
    const tin::Vertex& v = surface_->vertices[static_cast<std::size_t>(VtxIndex)];
    X = v.x;
    Y = v.y;
    Z = v.z;
  }
  void getIsNDTriangle(LONG TriIndex, VARIANT_BOOL& pVal) override {
    if (!triangleExists(TriIndex)) return common_.recordError(frame::kIndexOutOfBounds);
    pVal = frame::result(surface_->triangles[static_cast<std::size_t>(TriIndex)].coversNoData);
  }

  void doMax(DOUBLE& X, DOUBLE& Y, DOUBLE& Z) override {
    const tin::Bounds b = tin::boundsOf(*surface_);
    X = b.max.x;
    Y = b.max.y;
    Z = b.max.z;
  }
  void doMin(DOUBLE& X, DOUBLE& Y, DOUBLE& Z) override {
    const tin::Bounds b = tin::boundsOf(*surface_);
    X = b.min.x;
    Y = b.min.y;
    Z = b.min.z;
  }

  bool triangleExists(LONG index) const {
    return index >= 0 && static_cast<std::size_t>(index) < surface_->triangles.size();
  }

  static SharedSurface empty() { return std::make_shared<const Surface>(); }

  SharedSurface surface_ = empty();
  std::string filename_;
};

}  // namespace

HRESULT createTin(REFIID riid, void** object) {
  return gv::frame::createObject<TinObject>(riid, object);
}

}  // namespace gv::analysis::objects
