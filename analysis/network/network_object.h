// gvShpNetwork: the tree of stream segments and the object that holds it.
#pragma once

#include <cstdint>
#include <vector>

#include "gv/frame/errors.h"
#include "gv/frame/object_progress.h"
#include "gv/frame/server.h"
#include "gv/platform/com.h"
#include "gv/typelib/gvanalysis_bases.h"

namespace gv::analysis::network {

struct Point3 {
  double x = 0, y = 0, z = 0;
};

struct Node {
  long parent = -1;
  std::vector<long> ups;
  double length = 0;
  double distance = 0;
};

bool isPolylineType(gvShpfileType type);
// Every point of a shape with X, Y and Z; false when one cannot be had.
bool readPoints(IgvShape* shape, std::vector<Point3>& points);
// The same for `shape`, shape `index` of `sf`: shapes of a file without Z
// are read through QuickPoints, which makes no point objects (a network has
// millions of vertices).
bool readPoints(IgvShapefile* sf, long index, IgvShape* shape, std::vector<Point3>& points);
// False when QuickPoints gives every shape's points of `sf` as the shape
// would: a file without Z that is not being edited.
bool pointsNeedShapes(IgvShapefile* sf);
// Shape `index` of such a file through QuickPoints alone (Z = 0).
bool readQuickPoints(IgvShapefile* sf, long index, std::vector<Point3>& points);
// The planar length of the whole point sequence.
double planarLength(const std::vector<Point3>& points);

class ShpNetwork final : public gv::frame::ObjectBase<IgvShpNetwork> {
 protected:
  void doBuild(IgvShapefile* Shapefile, LONG ShapeIndex, LONG FinalPointIndex, DOUBLE Tolerance,
               gvAmbiguityResolution ar, LONG& retval) override;
  void doOpen(IgvShapefile* sf, VARIANT_BOOL& retval) override;
  void doClose(VARIANT_BOOL& retval) override;
  void getShapefile(IgvShapefile*& pVal) override;
  void getCurrentShape(IgvShape*& pVal) override;
  void getCurrentShapeIndex(LONG& pVal) override;
  void doMoveTo(LONG ShapeIndex, VARIANT_BOOL& retval) override;
  void doMoveToOutlet(VARIANT_BOOL& retval) override;
  void doMoveUp(LONG UpIndex, VARIANT_BOOL& retval) override;
  void doMoveDown(VARIANT_BOOL& retval) override;
  void getDistanceToOutlet(LONG PointIndex, DOUBLE& pVal) override;
  void getNumDirectUps(LONG& pVal) override;
  void getNetworkSize(LONG& pVal) override;
  void getAmbigShapeIndex(LONG Index, LONG& pVal) override;
  void getParentIndex(LONG& pVal) override;
  void putParentIndex(LONG newVal) override;
  void doDeleteShape(LONG ShapeIndex, VARIANT_BOOL& retval) override;
  void doRasterizeD8(VARIANT_BOOL UseNetworkBounds, IgvHeader* Header, DOUBLE Cellsize,
                     IgvGrid*& retval) override;

 private:
  bool consistent();
  bool hasCurrent();
  bool editing();
  void closeNetwork();
  void recomputeDistances();
  bool everyNodeReachesOutlet(gv::frame::ObjectProgress& progress) const;
  bool writeParent(long shape, long parent);
  // A whole number into field of shape's record; false when the file refuses it.
  bool writeLongCell(long field, long shape, long value);
  void attach(long shape, long parent);

  gv::platform::ComPtr<IgvShapefile> shapefile_;
  std::vector<Node> nodes_;
  // Grows with every change of the tree or its shapefile (closing, Build,
  // Open, DeleteShape, re-parenting), so that a long operation whose
  // callback made one sees it.
  std::uint64_t revision_ = 0;
  long current_ = -1;
  std::vector<long> ambiguous_;
};

}  // namespace gv::analysis::network
