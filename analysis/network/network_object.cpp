// gvShpNetwork: a polyline shapefile of stream segments as a tree draining
// to one outlet segment (network_build.cpp makes it, this file opens, walks
// and edits it). Node i is shape i of the network shapefile.
#include "network/network_object.h"

#include <cmath>
#include <cstdint>
#include <deque>

#include "geometry/measures.h"
#include "gv/frame/object_progress.h"
#include "gv/platform/safearray.h"
#include "gv/platform/variant.h"
#include "gv/typelib/gvanalysis_dispatch.h"

namespace gv::analysis::network {

using gv::frame::result;
using gv::platform::ComPtr;
using enum gv::typelib::ErrorCode;

// Reads a table's own-index and parent columns into an in-memory tree and answers moves, distances
// and edits from it. nodes_ mirrors the rows of shapefile_, so walks and edits start with
// consistent(), which compares their sizes, and those working at the cursor current_ add
// hasCurrent(). doOpen links the tree, rules out loops and only then computes distances, because
// the breadth-first walks here would not end on a loop. Edits change the tree and the table
// columns together and raise revision_, by which a long operation notices them. A segment's point
// 0 is its downstream end.
bool isPolylineType(gvShpfileType type) {
  return type == gvSHP_POLYLINE || type == gvSHP_POLYLINEZ || type == gvSHP_POLYLINEM;
}

bool readPoints(IgvShape* shape, std::vector<Point3>& points) {
  points.clear();
  LONG count = 0;
  if (FAILED(shape->get_NumPoints(&count)) || count < 0) return false;
  points.reserve(static_cast<std::size_t>(count));
  for (LONG i = 0; i < count; ++i) {
    ComPtr<IgvPoint> point;
    // On failure the vector keeps the points read before this one.
    if (FAILED(shape->get_Point(i, point.put())) || !point) return false;
    Point3 p;
    point->get_X(&p.x);
    point->get_Y(&p.y);
    point->get_Z(&p.z);
    points.push_back(p);
  }
  return true;
}

namespace {

// The M types are left out: their points count as having no Z and may be read through QuickPoints.
bool hasZ(gvShpfileType type) {
  return type == gvSHP_POINTZ || type == gvSHP_POLYLINEZ || type == gvSHP_POLYGONZ ||
         type == gvSHP_MULTIPOINTZ || type == gvSHP_MULTIPATCH;
}

bool isEditing(IgvShapefile* sf) {
  // Starts as true, so if the query fails without setting it, points are read through the shapes,
  // the route that also works in edit mode.
  VARIANT_BOOL editing = VARIANT_TRUE;
  sf->get_EditingShapes(&editing);
  return editing != VARIANT_FALSE;
}

}  // namespace

bool readPoints(IgvShapefile* sf, long index, IgvShape* shape, std::vector<Point3>& points) {
  gvShpfileType type = gvSHP_NULLSHAPE;
  shape->get_ShapeType(&type);
  // A file of a type without Z holds none, so its points' Z is 0; shapes
  // made in memory (edit mode) may carry a Z of their own.
  if (hasZ(type) || isEditing(sf)) return readPoints(shape, points);
  return readQuickPoints(sf, index, points);
}

bool pointsNeedShapes(IgvShapefile* sf) {
  gvShpfileType type = gvSHP_NULLSHAPE;
  sf->get_ShapefileType(&type);
  return hasZ(type) || isEditing(sf);
}

bool readQuickPoints(IgvShapefile* sf, long index, std::vector<Point3>& points) {
  points.clear();
  LONG count = 0;
  SAFEARRAY* xy = nullptr;
  if (FAILED(sf->QuickPoints(index, &count, &xy))) return false;
  // No array is an error only when points were announced; with a count of 0 it is an empty shape.
  if (!xy) return count == 0;
  void* data = nullptr;
  LONG upper = -1;
  // The array holds x and y in turn, so count points need 2 * count values: 3 points need an upper
  // bound of at least 5. The product is taken in 64 bits because doubling a large LONG could
  // overflow.
  const bool readable = count >= 0 && SUCCEEDED(SafeArrayGetUBound(xy, 1, &upper)) &&
                        upper + 1 >= 2 * static_cast<std::int64_t>(count) &&
                        SUCCEEDED(SafeArrayAccessData(xy, &data));
  if (readable) {
    const double* values = static_cast<const double*>(data);
    points.resize(static_cast<std::size_t>(count));
    for (LONG k = 0; k < count; ++k) points[k] = {values[2 * k], values[2 * k + 1], 0};
    SafeArrayUnaccessData(xy);
  }
  // The array belongs to this function once QuickPoints succeeds, so it is destroyed even when its
  // contents were refused.
  SafeArrayDestroy(xy);
  return readable;
}

double planarLength(const std::vector<Point3>& points) {
  std::vector<geometry::XY> xy;
  xy.reserve(points.size());
  for (const Point3& p : points) xy.push_back({p.x, p.y});
  return geometry::pathLength(xy);
}

namespace {

long readLong(IgvShapefile* sf, long field, long row, bool& ok) {
  VARIANT v;
  VariantInit(&v);
  ok = SUCCEEDED(sf->get_CellValue(field, row, &v));
  VARIANT out;
  VariantInit(&out);
  // Converts whatever type the cell came back as to a 32-bit integer; a cell that cannot be
  // converted, such as an empty one, clears ok.
  if (ok) ok = SUCCEEDED(VariantChangeType(&out, &v, 0, VT_I4));
  VariantClear(&v);
  // The 0 returned on failure is also a valid index, so the caller must look at ok first. out
  // needs no clearing because a VT_I4 owns nothing.
  return ok ? out.lVal : 0;
}

}  // namespace

bool ShpNetwork::consistent() {
  if (!shapefile_) {
    // Without a shapefile only the closed state, with the cursor at -1, is consistent. An Open
    // that failed while reading shapes leaves the cursor at 0 and is caught here.
    if (current_ == -1) return true;
  } else {
    LONG count = -1;
    shapefile_->get_NumShapes(&count);
    if (count == static_cast<LONG>(nodes_.size())) return true;
  }
  common_.recordError(kShapeCountNotNetworkSize);
  return false;
}

bool ShpNetwork::hasCurrent() {
  if (current_ >= 0 && current_ < static_cast<long>(nodes_.size())) return true;
  common_.recordError(kInvalidCurrentNode);
  return false;
}

void ShpNetwork::closeNetwork() {
  // Raised even when the network is already empty, so doRasterizeD8 stops if a callback closes the
  // network during its run.
  ++revision_;
  shapefile_.reset();
  nodes_.clear();
  current_ = -1;
}

// Works outward from the outlet, so a parent's distance is final before its ups use it. A node's
// distance is that of its downstream end: a chain 0, 1, 2 with lengths 5, 3 and 2 gets distances
// 0, 5 and 8. The tree must be free of loops.
void ShpNetwork::recomputeDistances() {
  if (nodes_.empty()) return;
  std::deque<long> queue{0};
  nodes_[0].distance = 0;
  while (!queue.empty()) {
    const long c = queue.front();
    queue.pop_front();
    for (long up : nodes_[c].ups) {
      nodes_[up].distance = nodes_[c].distance + nodes_[c].length;
      queue.push_back(up);
    }
  }
}

// Every node must reach node 0 through its parents. A walk that meets a
// node of the walk in progress has found a loop; nodes already known to
// reach the outlet end a walk early, so the whole check is linear.
// Progress counts the nodes walked from.
bool ShpNetwork::everyNodeReachesOutlet(gv::frame::ObjectProgress& progress) const {
  const std::size_t n = nodes_.size();
  std::vector<char> state(n, 0);  // 0 unknown, 1 on the current walk, 2 reaches the outlet
  // The outlet is settled beforehand, so its parent of -1 is never followed as an index.
  if (n) state[0] = 2;
  std::vector<long> walk;
  for (std::size_t start = 0; start < n; ++start) {
    progress.update(static_cast<std::int64_t>(start) + 1, static_cast<std::int64_t>(n));
    walk.clear();
    long i = static_cast<long>(start);
    while (state[i] == 0) {
      state[i] = 1;
      walk.push_back(i);
      i = nodes_[i].parent;
      if (i < 0 || i >= static_cast<long>(n)) return false;
    }
    // With 2 and 3 as each other's parents, the walk from 2 marks 2 and 3, comes back to 2 in
    // state 1 and fails.
    if (state[i] == 1) return false;
    for (long w : walk) state[w] = 2;
  }
  return true;
}

void ShpNetwork::doOpen(IgvShapefile* sf, VARIANT_BOOL& retval) {
  if (!sf) return common_.recordError(kParameterWasNull);
  LONG count = 0, fields = 0;
  sf->get_NumShapes(&count);
  if (count < 1) return common_.recordError(kInvalidShp);
  sf->get_NumFields(&fields);
  if (fields < 2) return common_.recordError(kMissingDbfField);
  for (long f = 0; f < 2; ++f) {
    ComPtr<IgvField> field;
    gvFieldType type = gvSTRING;
    if (FAILED(sf->get_Field(f, field.put())) || !field || FAILED(field->get_Type(&type)) ||
        type != gvINTEGER)
      return common_.recordError(kInvalidDbfField);
  }
  // The checks above come before this, so a file refused by them leaves the network already open
  // untouched. Failures from here on lose it.
  closeNetwork();
  shapefile_ = ComPtr<IgvShapefile>(sf);
  current_ = 0;
  nodes_.assign(static_cast<std::size_t>(count), Node{});

  gv::frame::ObjectProgress progress(common_, "gvShpNetwork::Open");
  std::vector<Point3> points;
  for (long i = 0; i < count; ++i) {
    progress.update(i, count);
    ComPtr<IgvShape> shape;
    if (FAILED(sf->get_Shape(i, shape.put())) || !shape || !readPoints(sf, i, shape.get(), points)) {
      // The shapefile goes, the node count stays: the consistency check fails.
      shapefile_.reset();
      return common_.recordError(kInvalidShp);
    }
    gvShpfileType type = gvSHP_NULLSHAPE;
    shape->get_ShapeType(&type);
    if (!isPolylineType(type)) {
      closeNetwork();
      return common_.recordError(kIncompatibleShapefileType);
    }
    bool ok0 = false, ok1 = false;
    const long id = readLong(sf, 0, i, ok0);
    const long parent = readLong(sf, 1, i, ok1);
    // Column 0 must repeat the row number and column 1 hold the parent's row, with -1 for row 0
    // alone. The range check is what lets parents be used as indexes below; a segment that is its
    // own parent passes here and is caught by the loop check.
    const bool valid = ok0 && ok1 && id == i &&
                       (i == 0 ? parent == -1 : parent >= 0 && parent < count);
    if (!valid) {
      closeNetwork();
      return common_.recordError(kInvalidDbfFieldValue);
    }
    nodes_[i].length = planarLength(points);
    nodes_[i].parent = parent;
  }
  // Rows are linked in ascending order, so after Open the UpIndex of doMoveUp counts the upstream
  // segments by rising shape index.
  for (long i = 1; i < count; ++i) nodes_[nodes_[i].parent].ups.push_back(i);

  progress.phase("gvShpNetwork::Verifying Integrity of Network");
  if (!everyNodeReachesOutlet(progress)) {
    closeNetwork();
    return common_.recordError(kLoopInNetwork);
  }
  recomputeDistances();
  retval = result(true);
}

void ShpNetwork::doClose(VARIANT_BOOL& retval) {
  closeNetwork();
  retval = result(true);
}

void ShpNetwork::getShapefile(IgvShapefile*& pVal) {
  if (!consistent()) return;
  // The temporary holds a reference of its own, which detach passes to the caller while shapefile_
  // keeps the network's.
  pVal = ComPtr<IgvShapefile>(shapefile_.get()).detach();
}

void ShpNetwork::getCurrentShape(IgvShape*& pVal) {
  if (!consistent() || !hasCurrent()) return;
  if (!shapefile_) return common_.recordError(kNetworkMissing);
  shapefile_->get_Shape(current_, &pVal);
}

void ShpNetwork::getCurrentShapeIndex(LONG& pVal) {
  pVal = -1;
  if (!consistent() || !hasCurrent()) return;
  pVal = current_;
}

void ShpNetwork::doMoveTo(LONG ShapeIndex, VARIANT_BOOL& retval) {
  if (!consistent()) return;
  if (ShapeIndex < 0 || ShapeIndex >= static_cast<LONG>(nodes_.size()))
    return common_.recordError(kIndexOutOfBounds);
  current_ = ShapeIndex;
  retval = result(true);
}

void ShpNetwork::doMoveToOutlet(VARIANT_BOOL& retval) {
  if (!consistent()) return;
  if (nodes_.empty()) return common_.recordError(kInvalidCurrentNode);
  current_ = 0;
  retval = result(true);
}

void ShpNetwork::doMoveUp(LONG UpIndex, VARIANT_BOOL& retval) {
  if (!consistent() || !hasCurrent()) return;
  const auto& ups = nodes_[current_].ups;
  if (UpIndex < 0 || UpIndex >= static_cast<LONG>(ups.size()))
    return common_.recordError(kIndexOutOfBounds);
  current_ = ups[UpIndex];
  retval = result(true);
}

void ShpNetwork::doMoveDown(VARIANT_BOOL& retval) {
  if (!consistent() || !hasCurrent()) return;
  // Only the outlet has a negative parent.
  if (nodes_[current_].parent < 0) return common_.recordError(kCurrentNodeIsOutlet);
  current_ = nodes_[current_].parent;
  retval = result(true);
}

void ShpNetwork::getDistanceToOutlet(LONG PointIndex, DOUBLE& pVal) {
  if (!consistent() || !hasCurrent()) return;
  std::vector<Point3> points;
  ComPtr<IgvShape> shape;
  if (shapefile_ && SUCCEEDED(shapefile_->get_Shape(current_, shape.put())) && shape)
    readPoints(shapefile_.get(), current_, shape.get(), points);
  // If the shape could not be fetched, points is empty and every index is refused here.
  if (PointIndex < 0 || PointIndex >= static_cast<LONG>(points.size()))
    return common_.recordError(kIndexOutOfBounds);
  // The node's distance covers the way from point 0 down to the outlet, so PointIndex 0 returns
  // just that, and a higher index adds the steps up to that point.
  double d = nodes_[current_].distance;
  for (LONG k = 1; k <= PointIndex; ++k) {
    const Point3 &a = points[k - 1], &b = points[k];
    d += std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z));
  }
  pVal = d;
}

void ShpNetwork::getNumDirectUps(LONG& pVal) {
  if (!consistent() || !hasCurrent()) return;
  pVal = static_cast<LONG>(nodes_[current_].ups.size());
}

// Counts the current segment and everything upstream of it, not the whole network: if 0 has ups 1
// and 2, and 2 has up 3, the result is 4 at node 0 and 2 at node 2.
void ShpNetwork::getNetworkSize(LONG& pVal) {
  if (!consistent() || !hasCurrent()) return;
  long size = 0;
  std::deque<long> queue{current_};
  while (!queue.empty()) {
    const long c = queue.front();
    queue.pop_front();
    ++size;
    for (long up : nodes_[c].ups) queue.push_back(up);
  }
  pVal = size;
}

void ShpNetwork::getAmbigShapeIndex(LONG Index, LONG& pVal) {
  pVal = -1;
  if (!consistent()) return;
  if (Index < 0 || Index >= static_cast<LONG>(ambiguous_.size()))
    return common_.recordError(kIndexOutOfBounds);
  pVal = ambiguous_[Index];
}

void ShpNetwork::getParentIndex(LONG& pVal) {
  // -2 marks a failed call, because -1 is a valid answer: the outlet's parent.
  pVal = -2;
  if (!consistent() || !hasCurrent()) return;
  pVal = nodes_[current_].parent;
}

// Both shapes and table must be in edit mode, since an edit can touch both. shapefile_ must be set
// before the call.
bool ShpNetwork::editing() {
  VARIANT_BOOL shapes = VARIANT_FALSE, table = VARIANT_FALSE;
  shapefile_->get_EditingShapes(&shapes);
  if (!shapes) {
    common_.recordError(kShapefileNotInEditMode);
    return false;
  }
  shapefile_->get_EditingTable(&table);
  if (!table) {
    common_.recordError(kDbfNotInEditMode);
    return false;
  }
  return true;
}

bool ShpNetwork::writeParent(long shape, long parent) { return writeLongCell(1, shape, parent); }

bool ShpNetwork::writeLongCell(long field, long shape, long value) {
  const gv::platform::Variant cell = gv::platform::Variant::fromLong(value);
  VARIANT_BOOL ok = VARIANT_FALSE;
  shapefile_->EditCellValue(field, shape, *cell.get(), &ok);
  return ok != VARIANT_FALSE;
}

// Moves a segment under another parent in the tree and in the table. The segment must not be the
// outlet, whose parent of -1 cannot be indexed. Attaching to the same parent again moves it to the
// end of the list: 1 in {1, 2, 3} gives {2, 3, 1}. Distances are left for the caller to recompute.
void ShpNetwork::attach(long shape, long parent) {
  ++revision_;
  auto& former = nodes_[nodes_[shape].parent].ups;
  std::erase(former, shape);
  nodes_[shape].parent = parent;
  nodes_[parent].ups.push_back(shape);
  writeParent(shape, parent);
}

void ShpNetwork::putParentIndex(LONG newVal) {
  if (!consistent()) return;
  if (current_ == 0) return common_.recordError(kOutletParentFixed);
  if (!hasCurrent()) return;
  if (newVal < 0 || newVal >= static_cast<LONG>(nodes_.size()))
    return common_.recordError(kIndexOutOfBounds);
  if (newVal == current_) return common_.recordError(kLoopInNetwork);
  // Walks from the new parent down to the outlet. Meeting the current node means the new parent
  // lies upstream of it: in the chain 0, 1, 2 with 1 current, a new parent of 2 is refused.
  for (long i = newVal; i > 0; i = nodes_[i].parent)
    if (i == current_) return common_.recordError(kLoopInNetwork);
  if (!shapefile_) return common_.recordError(kInvalidShp);

  ComPtr<IgvShape> shape, parent;
  std::vector<Point3> own, parentPoints;
  if (FAILED(shapefile_->get_Shape(current_, shape.put())) || !shape ||
      FAILED(shapefile_->get_Shape(newVal, parent.put())) || !parent ||
      !readPoints(shape.get(), own) || !readPoints(parent.get(), parentPoints) || own.size() < 2 ||
      parentPoints.size() < 2)
    return common_.recordError(kInvalidShp);
  if (!editing()) return;

  // The parent's last point is its upstream end, where the moved segment should start. If the
  // segment's last point is nearer to it than its first, the segment is turned round; equal
  // distances leave it as it is.
  const Point3& e = parentPoints.back();
  const double d0 = std::hypot(own.front().x - e.x, own.front().y - e.y);
  const double d1 = std::hypot(own.back().x - e.x, own.back().y - e.y);
  if (d1 < d0) {
    const LONG n = static_cast<LONG>(own.size());
    // Appends the points in reverse order and then deletes the n old ones from the front, so the
    // shape is never without points: A B C becomes A B C C B A, then C B A.
    for (LONG k = 0; k < n; ++k) {
      ComPtr<IgvPoint> point;
      if (FAILED(gv::platform::createInstance(CLSID_gvPoint, point)) || !point)
        return common_.recordError(kUnableToRetrieveComObject);
      const Point3& p = own[n - 1 - k];
      point->put_X(p.x);
      point->put_Y(p.y);
      point->put_Z(p.z);
      LONG at = n + k;
      VARIANT_BOOL ok = VARIANT_FALSE;
      shape->InsertPoint(point.get(), &at, &ok);
    }
    for (LONG k = 0; k < n; ++k) {
      VARIANT_BOOL ok = VARIANT_FALSE;
      shape->DeletePoint(0, &ok);
    }
  }

  // Copied because attach erases from this very list. The segments directly above the current one
  // also go to the new parent, so the current one ends with no ups.
  const std::vector<long> ups = nodes_[current_].ups;
  attach(current_, newVal);
  for (long up : ups) attach(up, newVal);
  // The moved segments and everything above them now lie at other flow
  // distances.
  recomputeDistances();
}

void ShpNetwork::doDeleteShape(LONG ShapeIndex, VARIANT_BOOL& retval) {
  if (!consistent()) return;
  const long n = static_cast<long>(nodes_.size());
  if (ShapeIndex < 0 || ShapeIndex >= n) return common_.recordError(kIndexOutOfBounds);
  if (!editing()) return;

  // Marks the segment and everything upstream of it, which would otherwise lose its way to the
  // outlet.
  std::vector<char> marked(n, 0);
  long markedCount = 0;
  std::deque<long> queue{ShapeIndex};
  while (!queue.empty()) {
    const long c = queue.front();
    queue.pop_front();
    marked[c] = 1;
    ++markedCount;
    for (long up : nodes_[c].ups) queue.push_back(up);
  }
  // Only the outlet has every node above it. In that case the network is closed and no shape is
  // deleted from the shapefile.
  if (markedCount == n) {
    closeNetwork();
    retval = result(true);
    return;
  }
  const long formerParent = nodes_[ShapeIndex].parent;
  const bool currentDeleted = current_ >= 0 && current_ < n && marked[current_];

  std::vector<long> newIndex(n, -1);
  long deleted = 0;
  for (long i = 0; i < n; ++i) {
    if (marked[i]) {
      VARIANT_BOOL ok = VARIANT_FALSE;
      // Each deletion moves the later shapes down by one, so the index is corrected by those
      // already gone. With 1 and 3 of five marked, the calls are for 1 and then 2, and newIndex
      // becomes 0, -1, 1, -1, 2.
      shapefile_->EditDeleteShape(i - deleted, &ok);
      ++deleted;
    } else {
      newIndex[i] = i - deleted;
    }
  }
  std::vector<Node> kept;
  kept.reserve(static_cast<std::size_t>(n - deleted));
  for (long i = 0; i < n; ++i) {
    if (marked[i]) continue;
    Node node = std::move(nodes_[i]);
    // A kept node's parent is always kept too, because marking a node marks all above it, so
    // newIndex is never -1 here.
    node.parent = node.parent >= 0 ? newIndex[node.parent] : -1;
    std::vector<long> ups;
    for (long up : node.ups)
      if (!marked[up]) ups.push_back(newIndex[up]);
    node.ups = std::move(ups);
    kept.push_back(std::move(node));
  }
  // Distances stay valid without recomputing: each kept node still has the same segments between
  // it and the outlet.
  nodes_ = std::move(kept);
  ++revision_;
  for (long i = 0; i < static_cast<long>(nodes_.size()); ++i) {
    // doOpen demands that column 0 equal the row number, so both columns are rewritten to the new
    // numbering for every remaining row.
    writeLongCell(0, i, i);
    writeParent(i, nodes_[i].parent);
  }
  // The cursor stays on its shape; when that shape went, it moves to the
  // deleted shape's former parent, so it never points past the network.
  if (currentDeleted)
    current_ = newIndex[formerParent];
  else if (current_ >= 0 && current_ < n)
    current_ = newIndex[current_];
  retval = result(true);
}

}  // namespace gv::analysis::network

namespace gv::analysis::objects {
HRESULT createShpNetwork(REFIID riid, void** object) {
  return gv::frame::createObject<gv::analysis::network::ShpNetwork>(riid, object);
}
}  // namespace gv::analysis::objects
