// gvShpNetwork::Build: connects segments whose ends meet within the
// tolerance, finds every reachable segment's downstream neighbour by the
// shortest flow distance from the outlet, and writes the network shapefile
// with every segment stored downstream end first.
#include <cmath>
#include <deque>

#include "gv/frame/object_progress.h"
#include "gv/platform/object_maker.h"
#include "gv/typelib/gvanalysis_dispatch.h"
#include "network/ambiguity.h"
#include "network/build_records.h"
#include "network/meeting_points.h"
#include "network/min_heap.h"
#include "network/network_object.h"

namespace gv::analysis::network {

using gv::platform::Bstr;
using gv::platform::ComPtr;
using enum gv::typelib::ErrorCode;

namespace {

// The window is square and its edges count: with a tolerance of 1, points 1 apart in both x and y
// are within it, though about 1.41 apart in a straight line. z plays no part, and a NaN coordinate
// is never within.
bool within(const Point3& a, const Point3& b, double tolerance) {
  return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance;
}

// The segment's downstream end is the one at meeting point `junction`.
void orient(const Segment& segment, Search& record, long junction) {
  // `junction` must be one of the segment's two meeting points, as anything other than `first` is
  // taken to be `last`. When both ends joined one meeting point, up and down come out equal.
  const bool firstEnd = segment.first == junction;
  record.down = firstEnd ? segment.first : segment.last;
  record.up = firstEnd ? segment.last : segment.first;
}

// Gives an empty pointer when the field object cannot be made; insertField turns that into a
// recorded error.
ComPtr<IgvField> newField(const char* name, gvFieldType type, long width, long precision) {
  ComPtr<IgvField> field;
  if (FAILED(gv::platform::createInstance(CLSID_gvField, field)) || !field) return {};
  Bstr text(name);
  field->put_Name(text.get());
  field->put_Type(type);
  field->put_Width(width);
  field->put_Precision(precision);
  return field;
}

}  // namespace

// Works on local data throughout and touches the object's network only after the last step that
// can fail, so an error return leaves the network of an earlier build in place and `retval` unset.
void ShpNetwork::doBuild(IgvShapefile* sf, LONG ShapeIndex, LONG FinalPointIndex,
                         DOUBLE Tolerance, gvAmbiguityResolution ar, LONG& retval) {
  if (!sf) return common_.recordError(kParameterWasNull);
  gvShpfileType sfType = gvSHP_NULLSHAPE;
  sf->get_ShapefileType(&sfType);
  if (!isPolylineType(sfType)) return common_.recordError(kIncompatibleShapefileType);
  LONG count = 0;
  sf->get_NumShapes(&count);
  // Also refuses every index of a shapefile without shapes, as count is then 0.
  if (ShapeIndex < 0 || ShapeIndex >= count) return common_.recordError(kIndexOutOfBounds);
  {
    ComPtr<IgvShape> outlet;
    gvShpfileType type = gvSHP_NULLSHAPE;
    if (FAILED(sf->get_Shape(ShapeIndex, outlet.put())) || !outlet ||
        FAILED(outlet->get_ShapeType(&type)) || !isPolylineType(type))
      return common_.recordError(kIncompatibleShapeType);
    LONG points = 0;
    outlet->get_NumPoints(&points);
    // The outlet may drain through its first or its last point only; the choice fixes its
    // downstream end for the search and its point order in the output.
    if (FinalPointIndex != 0 && FinalPointIndex != points - 1)
      return common_.recordError(kBadFinalPointIndex);
  }

  gv::frame::ObjectProgress progress(common_, "gvShpNetwork::Build");
  std::vector<Segment> segments(static_cast<std::size_t>(count));
  std::vector<std::vector<long>> shapesAt;
  MeetingPoints meeting(Tolerance);
  for (long i = 0; i < count; ++i) {
    progress.update(i, count);
    ComPtr<IgvShape> shape;
    gvShpfileType type = gvSHP_NULLSHAPE;
    Segment& s = segments[i];
    const bool polyline = SUCCEEDED(sf->get_Shape(i, shape.put())) && shape &&
                          SUCCEEDED(shape->get_ShapeType(&type)) && isPolylineType(type) &&
                          readPoints(sf, i, shape.get(), s.points) && !s.points.empty();
    if (!polyline) {
      // A shape that cannot be used is skipped, but the outlet cannot be, since the search starts
      // from it.
      if (i == ShapeIndex) return common_.recordError(kIncompatibleShapeType);
      s.points.clear();
      continue;
    }
    const Point3 &a = s.points.front(), &b = s.points.back();
    // This is straight-line distance, while meeting points match per axis. With a tolerance of 1,
    // ends at (0, 0) and (0.6, 0.6) are 0.85 apart and the shape is skipped; ends at (0, 0) and
    // (0.9, 0.9) are 1.27 apart and it is kept, yet both ends can join one meeting point.
    if (std::hypot(a.x - b.x, a.y - b.y) <= Tolerance) {
      if (i == ShapeIndex) return common_.recordError(kToleranceTooLarge);
      s.points.clear();
      continue;
    }
    s.kept = true;
    // Ends are compared with the meeting point's own coordinates, not with other ends that joined
    // it, so the order of shapes matters: with a tolerance of 1, ends arriving at x = 0, 0.8 and
    // 1.6 on one y give two meeting points, at 0 and 1.6.
    s.first = meeting.match(a.x, a.y);
    s.last = meeting.match(b.x, b.y);
    if (shapesAt.size() < static_cast<std::size_t>(meeting.count())) shapesAt.resize(meeting.count());
    shapesAt[s.first].push_back(i);
    // Both ends may join one meeting point (each within the window of it);
    // the shape is listed there once, so it is never its own neighbour.
    if (s.last != s.first) shapesAt[s.last].push_back(i);
  }
  for (Segment& s : segments) {
    if (!s.kept) continue;
    s.length = planarLength(s.points);
    // One kept segment that fails here ends the whole build, not just its own part in it. The
    // negated form refuses a NaN length too. With a tolerance of 0 or more, each length is then
    // positive, so distances grow going upstream.
    if (!(Tolerance < s.length)) return common_.recordError(kToleranceTooLarge);
  }

  // Shortest flow distance from the outlet.
  std::vector<Search> search(static_cast<std::size_t>(count));
  const Segment& outletSegment = segments[ShapeIndex];
  search[ShapeIndex].down = FinalPointIndex == 0 ? outletSegment.first : outletSegment.last;
  search[ShapeIndex].up = FinalPointIndex == 0 ? outletSegment.last : outletSegment.first;
  search[ShapeIndex].distance = 0;
  std::vector<long> ambiguousInput;
  MinHeap heap;
  heap.push({ShapeIndex, 0});
  long networkCount = 0;
  std::vector<long> finalised;
  while (!heap.empty()) {
    const long c = heap.pop().shape;
    Search& sc = search[c];
    // A shape is pushed again whenever a shorter distance to it turns up, and its older entries
    // stay in the heap; they surface later and are dropped here.
    if (sc.finalised) continue;
    sc.finalised = true;
    sc.order = networkCount;
    finalised.push_back(c);
    ++networkCount;
    // Only the outlet has no candidates: any other shape enters the heap together with its first
    // one.
    if (!sc.candidates.empty()) {
      // Candidates are added only by shapes already finalised, so each one's upstream end is
      // settled by now and can be used as the junction.
      const long parent = chooseParent(ar, c, segments, search);
      sc.parent = parent;
      // The segment drains through the end it shares with its parent; with
      // candidates at both ends the chosen one decides its upstream end,
      // from which the search goes on.
      orient(segments[c], sc, search[parent].up);
      search[parent].ups.push_back(c);
      if (sc.candidates.size() > 1) ambiguousInput.push_back(c);
    }
    // A shape's distance is measured to its downstream end. An outlet of length 10 has distance 0,
    // a segment of length 5 joining it has 10, and the segments above that one get 15.
    const double u = sc.distance + segments[c].length;
    for (long j : shapesAt[sc.up]) {
      Search& sj = search[j];
      if (sj.finalised) continue;
      // A strictly shorter way discards the candidates gathered so far. An equal one joins the
      // list without a push, since an entry with that distance is already in the heap; equality is
      // exact, with no tolerance.
      if (sj.distance < 0 || u < sj.distance) {
        sj.candidates.assign(1, c);
        sj.distance = u;
        orient(segments[j], sj, sc.up);
        heap.push({j, u});
      } else if (u == sj.distance) {
        sj.candidates.push_back(c);
      }
    }
  }

  // Has to wait until the tree is complete, and has to come before the copying below, which
  // follows `ups`.
  if (ar == gvDISTANCE_TO_OUTLET) preferLongestUpstream(ambiguousInput, finalised, segments, search);

  // The network shapefile: NET_ID and NET_DID, then the input's fields.
  ComPtr<IgvShapefile> out;
  if (FAILED(gv::platform::createInstance(CLSID_gvShapefile, out)) || !out)
    return common_.recordError(kUnableToRetrieveComObject);
  {
    Bstr empty("");
    VARIANT_BOOL ok = VARIANT_FALSE;
    out->CreateNew(empty.get(), sfType, &ok);
    if (!ok) {
      LONG code = 0;
      out->get_LastErrorCode(&code);
      return common_.recordError(code ? code : static_cast<LONG>(kUnableToRetrieveComObject));
    }
  }
  LONG fields = 0;
  sf->get_NumFields(&fields);
  // `at` is a copy because its address is handed to the call. A null field leaves `ok` false and
  // so takes the error path.
  auto insertField = [&](IgvField* field, LONG at) {
    VARIANT_BOOL ok = VARIANT_FALSE;
    if (field) out->EditInsertField(field, &at, nullptr, &ok);
    if (!ok) {
      LONG code = 0;
      out->get_LastErrorCode(&code);
      common_.recordError(code ? code : static_cast<LONG>(kUnableToRetrieveComObject));
    }
    return ok != VARIANT_FALSE;
  };
  for (LONG f = 0; f < fields; ++f) {
    ComPtr<IgvField> source;
    sf->get_Field(f, source.put());
    BSTR name = nullptr;
    LONG width = 0, precision = 0;
    gvFieldType type = gvSTRING;
    if (source) {
      source->get_Name(&name);
      source->get_Width(&width);
      source->get_Precision(&precision);
      source->get_Type(&type);
    }
    ComPtr<IgvField> copy = newField("", type, width, precision);
    if (copy) copy->put_Name(name);
    SysFreeString(name);
    if (!insertField(copy.get(), f)) return;
  }
  // NET_DID goes in at 0 and NET_ID then pushes it to 1, so the final columns are NET_ID 0,
  // NET_DID 1 and input field f at f + 2. copyShape writes by these numbers.
  if (!insertField(newField("NET_DID", gvINTEGER, 5, 0).get(), 0)) return;
  if (!insertField(newField("NET_ID", gvINTEGER, 5, 0).get(), 0)) return;

  // Network row of each input shape, -1 until it is copied.
  std::vector<long> networkIndex(static_cast<std::size_t>(count), -1);
  std::vector<Node> nodes;
  nodes.reserve(static_cast<std::size_t>(networkCount));
  auto setLong = [&](long field, long row, long value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = value;
    VARIANT_BOOL ok = VARIANT_FALSE;
    out->EditCellValue(field, row, v, &ok);
  };
  const gv::platform::ObjectMaker<IgvShape> shapeMaker(CLSID_gvShape);
  const gv::platform::ObjectMaker<IgvPoint> pointMaker(CLSID_gvPoint);
  // Appends input shape `input` as the next network shape.
  auto copyShape = [&](long input, bool reversed, long parentNetwork) -> bool {
    ComPtr<IgvShape> shape = shapeMaker.make();
    if (!shape) {
      common_.recordError(kUnableToRetrieveComObject);
      return false;
    }
    VARIANT_BOOL ok = VARIANT_FALSE;
    shape->Create(sfType, &ok);
    LONG part = 0;
    shape->InsertPart(0, &part, &ok);
    const std::vector<Point3>& points = segments[input].points;
    const LONG n = static_cast<LONG>(points.size());
    for (LONG k = 0; k < n; ++k) {
      ComPtr<IgvPoint> point = pointMaker.make();
      if (!point) {
        common_.recordError(kUnableToRetrieveComObject);
        return false;
      }
      const Point3& p = points[reversed ? n - 1 - k : k];
      point->put_X(p.x);
      point->put_Y(p.y);
      point->put_Z(p.z);
      LONG at = k;
      shape->InsertPoint(point.get(), &at, &ok);
    }
    // The next row is the number of nodes so far. A node is added only after its shape went in,
    // which keeps nodes and shapefile rows in step.
    const long row = static_cast<long>(nodes.size());
    LONG at = row;
    ok = VARIANT_FALSE;
    out->EditInsertShape(shape.get(), &at, &ok);
    if (!ok) {
      LONG code = 0;
      out->get_LastErrorCode(&code);
      common_.recordError(code ? code : static_cast<LONG>(kInvalidShp));
      return false;
    }
    networkIndex[input] = row;
    setLong(0, row, row);
    setLong(1, row, parentNetwork);
    for (LONG f = 0; f < fields; ++f) {
      VARIANT v;
      VariantInit(&v);
      sf->get_CellValue(f, input, &v);
      out->EditCellValue(f + 2, row, v, &ok);
      VariantClear(&v);
    }
    Node node;
    node.parent = parentNetwork;
    node.length = segments[input].length;
    if (parentNetwork >= 0) {
      // The parent's node must exist already, so parents are copied before their ups. A parent at
      // distance 10 with length 5 gives 15, the same sum the search makes.
      node.distance = nodes[parentNetwork].distance + nodes[parentNetwork].length;
      nodes[parentNetwork].ups.push_back(row);
    }
    nodes.push_back(std::move(node));
    return true;
  };

  progress.phase("gvShpNetwork::Copying Shapefile");
  // The outlet becomes row 0 with parent -1, reversed when it drains through its last point so
  // that this point is stored first.
  if (!copyShape(ShapeIndex, FinalPointIndex != 0, -1)) return;
  // Breadth first: a shape is queued in the same pass that copies it, so its row is known before
  // its own ups ask for it. An outlet with two ups gives rows 0, 1 and 2, and the ups of row 1
  // start at row 3.
  std::deque<long> queue{ShapeIndex};
  long taken = 0;
  while (!queue.empty()) {
    const long c = queue.front();
    queue.pop_front();
    progress.update(taken + 1, networkCount);
    ++taken;
    const Point3& cFirst = segments[c].points.front();
    const Point3& cLast = segments[c].points.back();
    for (long j : search[c].ups) {
      queue.push_back(j);
      const Point3& jFirst = segments[j].points.front();
      const bool keepOrder = within(jFirst, cFirst, Tolerance) || within(jFirst, cLast, Tolerance);
      if (!copyShape(j, !keepOrder, networkIndex[c])) return;
    }
  }

  // No error return follows, so shapefile, nodes and ambiguous list change together.
  shapefile_ = std::move(out);
  nodes_ = std::move(nodes);
  ++revision_;
  current_ = 0;
  ambiguous_.clear();
  // The list held input indices in order of finalisation; here they become network rows, in the
  // same order.
  for (long input : ambiguousInput) ambiguous_.push_back(networkIndex[input]);
  retval = static_cast<LONG>(ambiguous_.size());
}

}  // namespace gv::analysis::network
