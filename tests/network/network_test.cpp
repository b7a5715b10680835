// gvShpNetwork as a client uses it: built from small polyline shapefiles
// whose shape shows the rule under test, reopened and edited.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "gv/typelib/gvanalysis.h"
#include "gv/typelib/gvfeature.h"
#include "gv/typelib/gvtable.h"
#include "cell_size_header.h"
#include "test_objects.h"
#include "test_support.h"
#include "test_variants.h"

namespace gv::test {
namespace {

using gv::platform::Bstr;
using gv::platform::ComPtr;

struct XY {
  double x, y;
};
using Line = std::vector<XY>;

class NetworkTest : public ::testing::Test {
 protected:
  ComPtr<IgvField> field(const char* name, gvFieldType type, long width) {
    auto f = make<IgvField>("Gvtable.gvField");
    Bstr text(name);
    f->put_Name(text.get());
    f->put_Type(type);
    f->put_Width(width);
    return f;
  }

  // A polyline shapefile in memory with one integer field CODE = 100 + index.
  ComPtr<IgvShapefile> lines(const std::vector<Line>& shapes, gvShpfileType type = gvSHP_POLYLINE) {
    auto sf = make<IgvShapefile>("Gvfeature.gvShapefile");
    Bstr empty("");
    VARIANT_BOOL ok = VARIANT_FALSE;
    sf->CreateNew(empty.get(), type, &ok);
    EXPECT_TRUE(ok);
    LONG at = 0;
    sf->EditInsertField(field("CODE", gvINTEGER, 6).get(), &at, nullptr, &ok);
    EXPECT_TRUE(ok);
    for (std::size_t i = 0; i < shapes.size(); ++i) {
      auto shape = make<IgvShape>("Gvfeature.gvShape");
      shape->Create(type, &ok);
      LONG part = 0;
      shape->InsertPart(0, &part, &ok);
      for (std::size_t k = 0; k < shapes[i].size(); ++k) {
        auto p = make<IgvPoint>("Gvfeature.gvPoint");
        p->put_X(shapes[i][k].x);
        p->put_Y(shapes[i][k].y);
        LONG pk = static_cast<LONG>(k);
        shape->InsertPoint(p.get(), &pk, &ok);
      }
      LONG si = static_cast<LONG>(i);
      sf->EditInsertShape(shape.get(), &si, &ok);
      EXPECT_TRUE(ok);
      VARIANT v;
      VariantInit(&v);
      v.vt = VT_I4;
      v.lVal = 100 + static_cast<long>(i);
      sf->EditCellValue(0, si, v, &ok);
    }
    return sf;
  }

  static long cellLong(IgvShapefile* sf, long f, long row) {
    gv::platform::Variant v;
    sf->get_CellValue(f, row, v.get());
    return longOf(*v.get());
  }
  static XY point(IgvShapefile* sf, long shape, long k) {
    ComPtr<IgvShape> s;
    sf->get_Shape(shape, s.put());
    ComPtr<IgvPoint> p;
    s->get_Point(k, p.put());
    XY xy{};
    p->get_X(&xy.x);
    p->get_Y(&xy.y);
    return xy;
  }
  static long numShapes(IgvShapefile* sf) {
    LONG n = -1;
    sf->get_NumShapes(&n);
    return n;
  }
  static ComPtr<IgvShapefile> networkShapefile(IgvShpNetwork* net) {
    ComPtr<IgvShapefile> sf;
    net->get_Shapefile(sf.put());
    return sf;
  }
  static long size(IgvShpNetwork* net) {
    LONG n = -1;
    net->get_NetworkSize(&n);
    return n;
  }
  static double distance(IgvShpNetwork* net, long p) {
    double d = -1;
    net->get_DistanceToOutlet(p, &d);
    return d;
  }
  static long parent(IgvShpNetwork* net) {
    LONG p = -9;
    net->get_ParentIndex(&p);
    return p;
  }
  static bool moveTo(IgvShpNetwork* net, long i) {
    VARIANT_BOOL ok = VARIANT_FALSE;
    net->MoveTo(i, &ok);
    return ok != VARIANT_FALSE;
  }
  ComPtr<IgvShpNetwork> build(IgvShapefile* sf, long outlet, long finalPoint, double tolerance,
                              LONG& ambiguous) {
    auto net = make<IgvShpNetwork>("Gvanalysis.gvShpNetwork");
    ambiguous = -7;
    net->Build(sf, outlet, finalPoint, tolerance, gvNO_RESOLUTION, nullptr, &ambiguous);
    return net;
  }

  // The network of tests/data/analysis/NAME.shp (opened into `in`), built
  // with tolerance 1 from an outlet at an end in the largest group of
  // segments whose ends meet within 1, a free end (touched by no other
  // segment) where it has one.
  ComPtr<IgvShpNetwork> realNetwork(const char* name, ComPtr<IgvShapefile>& in) {
    in = make<IgvShapefile>("Gvfeature.gvShapefile");
    Bstr path(std::string(GV_TEST_DATA_DIR) + "/analysis/" + name + ".shp");
    VARIANT_BOOL ok = VARIANT_FALSE;
    in->Open(path.get(), nullptr, &ok);
    EXPECT_TRUE(ok);
    LONG count = 0;
    in->get_NumShapes(&count);
    std::vector<XY> ends;
    std::vector<long> lastIndex;
    for (long i = 0; i < count; ++i) {
      ComPtr<IgvShape> s;
      in->get_Shape(i, s.put());
      LONG n = 0;
      s->get_NumPoints(&n);
      ends.push_back(point(in.get(), i, 0));
      ends.push_back(point(in.get(), i, n - 1));
      lastIndex.push_back(n - 1);
    }
    auto meet = [](XY a, XY b) { return std::fabs(a.x - b.x) <= 1.0 && std::fabs(a.y - b.y) <= 1.0; };
    std::vector<long> group(count);
    for (long i = 0; i < count; ++i) group[i] = i;
    auto root = [&](long i) {
      while (group[i] != i) i = group[i] = group[group[i]];
      return i;
    };
    for (std::size_t a = 0; a < ends.size(); ++a)
      for (std::size_t b = a + 1; b < ends.size(); ++b)
        if (a / 2 != b / 2 && meet(ends[a], ends[b])) group[root(a / 2)] = root(b / 2);
    std::vector<long> members(count, 0);
    for (long i = 0; i < count; ++i) ++members[root(i)];
    long outlet = 0, lastPoint = 0, best = -1;
    for (std::size_t a = 0; a < ends.size(); ++a) {
      bool free = true;
      for (std::size_t b = 0; b < ends.size() && free; ++b)
        if (a / 2 != b / 2 && meet(ends[a], ends[b])) free = false;
      const long i = static_cast<long>(a / 2);
      const long score = 2 * members[root(i)] + (free ? 1 : 0);
      if (score > best) best = score, outlet = i, lastPoint = a % 2 ? lastIndex[i] : 0;
    }
    LONG ambiguous = -1;
    return build(in.get(), outlet, lastPoint, 1.0, ambiguous);
  }

  // `net`'s shapefile saved as `path`, opened again (into `file`) and
  // opened as a network; null when one of those fails.
  ComPtr<IgvShpNetwork> savedAndReopened(IgvShpNetwork* net, const std::string& path, ComPtr<IgvShapefile>& file) {
    Bstr name(path);
    VARIANT_BOOL ok = VARIANT_FALSE;
    networkShapefile(net)->SaveAs(name.get(), nullptr, &ok);
    EXPECT_TRUE(ok) << "saving " << path;
    file = make<IgvShapefile>("Gvfeature.gvShapefile");
    if (ok) file->Open(name.get(), nullptr, &ok);
    EXPECT_TRUE(ok) << "opening " << path;
    auto again = make<IgvShpNetwork>("Gvanalysis.gvShpNetwork");
    if (ok) again->Open(file.get(), nullptr, &ok);
    EXPECT_TRUE(ok) << "opening the network: " << lastError(again.get());
    return ok ? again : nullptr;
  }

  ScopedRegistry registry_{
      {GV_ANALYSIS_LIBRARY, GV_FEATURE_LIBRARY, GV_TABLE_LIBRARY, GV_RASTER_LIBRARY}};
};

// Outlet 0 drains west to (0,0). Shape 1 joins at its upstream end and is
// stored upstream first; 2 joins at the same point stored downstream first;
// 3 continues 1; 4 lies apart; 5 is shorter than the tolerance.
const std::vector<Line> kTree = {
    {{10, 0}, {0, 0}},            // 0 outlet, final point 1 = (0,0)
    {{20, 10}, {15, 5}, {10, 0}},  // 1 stored upstream end first
    {{10, 0}, {20, -10}},          // 2
    {{20, 10}, {30, 10}},          // 3 above 1
    {{100, 100}, {110, 100}},      // 4 disconnected
    {{20, -10}, {20.05, -10}},     // 5 too short: left out
};

TEST_F(NetworkTest, BuildsTreeDownstreamFirstWithItsFieldsAndDistances) {
  auto in = lines(kTree);
  LONG ambiguous = -1;
  auto net = build(in.get(), 0, 1, 0.1, ambiguous);
  EXPECT_EQ(ambiguous, 0);
  EXPECT_EQ(lastError(net.get()), 0);
  auto sf = networkShapefile(net.get());
  ASSERT_TRUE(sf);
  ASSERT_EQ(numShapes(sf.get()), 4);  // 4 and 5 are absent
  EXPECT_EQ(size(net.get()), 4);

  LONG fields = 0;
  sf->get_NumFields(&fields);
  ASSERT_EQ(fields, 3);
  const char* names[] = {"NET_ID", "NET_DID", "CODE"};
  for (long f = 0; f < 3; ++f) {
    ComPtr<IgvField> fd;
    sf->get_Field(f, fd.put());
    BSTR name = nullptr;
    fd->get_Name(&name);
    EXPECT_EQ(gv::platform::bstrToUtf8(name), names[f]);
    SysFreeString(name);
  }
  // Network order: outlet, then its ups in the order they were finalised
  // (1 and 2 both at distance 10: 1 was pushed first), then 3.
  struct Row {
    long id, did, code;
    XY first, last;
    double distance;
  };
  const double len1 = 2 * std::hypot(5, 5);
  const Row rows[] = {
      {0, -1, 100, {0, 0}, {10, 0}, 0},
      {1, 0, 101, {10, 0}, {20, 10}, 10},
      {2, 0, 102, {10, 0}, {20, -10}, 10},
      {3, 1, 103, {20, 10}, {30, 10}, 10 + len1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    EXPECT_EQ(cellLong(sf.get(), 0, r.id), r.id);
    EXPECT_EQ(cellLong(sf.get(), 1, r.id), r.did);
    EXPECT_EQ(cellLong(sf.get(), 2, r.id), r.code);
    ComPtr<IgvShape> s;
    sf->get_Shape(r.id, s.put());
    LONG n = 0;
    s->get_NumPoints(&n);
    const XY a = point(sf.get(), r.id, 0), b = point(sf.get(), r.id, n - 1);
    EXPECT_DOUBLE_EQ(a.x, r.first.x);
    EXPECT_DOUBLE_EQ(a.y, r.first.y);
    EXPECT_DOUBLE_EQ(b.x, r.last.x);
    EXPECT_DOUBLE_EQ(b.y, r.last.y);
    ASSERT_TRUE(moveTo(net.get(), r.id));
    EXPECT_DOUBLE_EQ(distance(net.get(), 0), r.distance);
    EXPECT_EQ(parent(net.get()), r.did);
  }
  // Distances along a segment add the steps between its points.
  moveTo(net.get(), 1);
  EXPECT_DOUBLE_EQ(distance(net.get(), 1), 10 + std::hypot(5, 5));
  EXPECT_DOUBLE_EQ(distance(net.get(), 3), 0);
  EXPECT_EQ(lastError(net.get()), 1);
  LONG ups = -1;
  net->get_NumDirectUps(&ups);
  EXPECT_EQ(ups, 1);
  EXPECT_EQ(size(net.get()), 2);
  moveTo(net.get(), 3);
  EXPECT_EQ(size(net.get()), 1);  // a headwater
  VARIANT_BOOL ok = VARIANT_FALSE;
  net->MoveToOutlet(&ok);
  net->MoveDown(&ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(lastError(net.get()), 1011);
}

TEST_F(NetworkTest, BuildRefusesBadArguments) {
  auto in = lines(kTree);
  auto points = make<IgvShapefile>("Gvfeature.gvShapefile");
  Bstr empty("");
  VARIANT_BOOL ok = VARIANT_FALSE;
  points->CreateNew(empty.get(), gvSHP_POINT, &ok);
  struct Case {
    IgvShapefile* sf;
    long outlet, finalPoint;
    double tolerance;
    long code;
  } cases[] = {
      {nullptr, 0, 0, 0.1, 2},      {points.get(), 0, 0, 0.1, 202}, {in.get(), 6, 0, 0.1, 1},
      {in.get(), -1, 0, 0.1, 1},    {in.get(), 1, 1, 0.1, 1007},    {in.get(), 5, 0, 0.1, 1008},
      {in.get(), 0, 0, 12.0, 1008},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    LONG ambiguous = -1;
    auto net = build(c.sf, c.outlet, c.finalPoint, c.tolerance, ambiguous);
    EXPECT_EQ(ambiguous, 0);
    EXPECT_EQ(lastError(net.get()), c.code);
    EXPECT_FALSE(networkShapefile(net.get()));
  }
}

TEST_F(NetworkTest, EqualDistancesAreListedAsAmbiguous) {
  // Two routes of length 20 from (10,0) meet at (20,10); shape 3 above them.
  auto in = lines({{{0, 0}, {10, 0}},
                   {{10, 0}, {10, 10}, {20, 10}},
                   {{10, 0}, {20, 0}, {20, 10}},
                   {{20, 10}, {30, 10}}});
  LONG ambiguous = -1;
  auto net = build(in.get(), 0, 0, 0.01, ambiguous);
  ASSERT_EQ(ambiguous, 1);
  LONG index = -1;
  net->get_AmbigShapeIndex(0, &index);
  EXPECT_EQ(index, 3);
  moveTo(net.get(), 3);
  EXPECT_EQ(parent(net.get()), 1);  // the first candidate found
  net->get_AmbigShapeIndex(1, &index);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(lastError(net.get()), 1);
}

// Segment 8 reaches the outlet through three segments at flow distance 100,
// each the choice of one rule: 2 is found first (its downstream end lies at
// 30), 4 continues 8's southward flow, and 6 ends where the long stream 7
// joins.
TEST_F(NetworkTest, AmbiguityRulesChooseTheirCandidate) {
  const std::vector<Line> shapes = {
      {{0, 0}, {10, 0}},                              // 0 outlet
      {{10, 0}, {10, 10}, {20, 10}},                  // 1
      {{20, 10}, {20, 50}, {50, 50}},                 // 2 flows west away from (50,50)
      {{10, 0}, {50, 0}, {50, 30}},                   // 3
      {{50, 30}, {50, 50}},                           // 4 flows south
      {{10, 0}, {40, 40}},                            // 5
      {{40, 40}, {60, 40}, {60, 50}, {50, 50}},       // 6 flows east
      {{40, 40}, {40, 100}},                          // 7 the long tributary of 6's stream
      {{50, 50}, {50, 60}},                           // 8 flows south into (50,50)
  };
  struct Case {
    gvAmbiguityResolution rule;
    long parentCode;
  } cases[] = {{gvNO_RESOLUTION, 102}, {gvZ, 104}, {gvDISTANCE_TO_OUTLET, 106}, {
                   static_cast<gvAmbiguityResolution>(9), 102}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    auto in = lines(shapes);
    auto net = make<IgvShpNetwork>("Gvanalysis.gvShpNetwork");
    LONG ambiguous = -1;
    net->Build(in.get(), 0, 0, 0.01, c.rule, nullptr, &ambiguous);
    ASSERT_EQ(ambiguous, 1);
    LONG index = -1;
    net->get_AmbigShapeIndex(0, &index);
    auto sf = networkShapefile(net.get());
    ASSERT_TRUE(sf);
    EXPECT_EQ(cellLong(sf.get(), 2, index), 108);
    ASSERT_TRUE(moveTo(net.get(), index));
    EXPECT_DOUBLE_EQ(distance(net.get(), 0), 100);
    const long p = parent(net.get());
    EXPECT_EQ(cellLong(sf.get(), 2, p), c.parentCode);
    EXPECT_EQ(cellLong(sf.get(), 1, index), p);
    const XY first = point(sf.get(), index, 0);
    EXPECT_DOUBLE_EQ(first.y, 50);  // stored downstream end first
    // The result is a network Open accepts, every segment in it.
    auto again = make<IgvShpNetwork>("Gvanalysis.gvShpNetwork");
    VARIANT_BOOL ok = VARIANT_FALSE;
    again->Open(sf.get(), nullptr, &ok);
    ASSERT_TRUE(ok) << lastError(again.get());
    EXPECT_EQ(size(again.get()), 9);
    moveTo(again.get(), p);
    LONG ups = -1;
    again->get_NumDirectUps(&ups);
    EXPECT_EQ(ups, 1);  // the segment hangs from its new parent alone
  }
}

TEST_F(NetworkTest, ShapeWhoseEndsShareOneMeetingPointIsNotItsOwnNeighbour) {
  // Shape 1's ends lie 0.15 apart, both within 0.1 of the meeting point at
  // (10,0) (not of each other on the planar test); it is listed there once.
  auto in = lines({{{0, 0}, {10, 0}}, {{10.08, 0}, {15, 5}, {10, 0.07}}, {{10, 0}, {10, -5}}});
  LONG ambiguous = -1;
  auto net = build(in.get(), 0, 0, 0.1, ambiguous);
  EXPECT_EQ(lastError(net.get()), 0);
  moveTo(net.get(), 0);
  EXPECT_EQ(size(net.get()), 3);
  LONG ups = -1;
  net->get_NumDirectUps(&ups);
  EXPECT_EQ(ups, 2);
}

// Stream files as users bring them: each gives the network a hydrologist
// draws (every shape by its CODE, with its parent's CODE and its downstream
// end, in network order) or a clear code; the result passes Open and burns.
TEST_F(NetworkTest, AwkwardStreamInputs) {
  struct Row {
    long code, parentCode;
    XY first;
  };
  struct Case {
    const char* what;
    std::vector<Line> shapes;
    long finalPoint;
    double tolerance;
    long code;  // 0: built
    long ambiguous;
    std::vector<Row> rows;
  } cases[] = {
      {"every line stored upstream end first",
       {{{10, 0}, {0, 0}}, {{25, 5}, {20, 0}}, {{20, 0}, {10, 0}}},
       1, 0.1, 0, 0,
       {{100, -1, {0, 0}}, {102, 100, {10, 0}}, {101, 102, {20, 0}}}},
      {"an end just outside the tolerance",
       {{{0, 0}, {10, 0}}, {{10.1001, 0.05}, {20, 5}}},
       0, 0.1, 0, 0, {{100, -1, {0, 0}}}},
      {"an end just inside the tolerance",
       {{{0, 0}, {10, 0}}, {{10.0999, -0.0999}, {20, 5}}},
       0, 0.1, 0, 0, {{100, -1, {0, 0}}, {101, 100, {10.0999, -0.0999}}}},
      {"a tributary touching its parent between the parent's ends",
       {{{0, 0}, {5, 0}, {10, 0}}, {{5, 0}, {5, 8}}},
       0, 0.1, 0, 0, {{100, -1, {0, 0}}}},
      {"a braid: two channels of different lengths between two points",
       {{{0, 0}, {10, 0}}, {{10, 0}, {20, 0}}, {{10, 0}, {15, 6}, {20, 0}}, {{20, 0}, {30, 0}}},
       0, 0.1, 0, 0,
       {{100, -1, {0, 0}}, {101, 100, {10, 0}}, {102, 100, {10, 0}}, {103, 101, {20, 0}}}},
      {"a braid of two channels of one length: the segment above is ambiguous",
       {{{0, 0}, {10, 0}}, {{10, 0}, {15, 5}, {20, 0}}, {{10, 0}, {15, -5}, {20, 0}}, {{30, 0}, {20, 0}}},
       0, 0.1, 0, 1,
       {{100, -1, {0, 0}}, {101, 100, {10, 0}}, {102, 100, {10, 0}}, {103, 101, {20, 0}}}},
      // Equal distances leave the heap as its sift rules say: 1, then 3
      // (moved to the root when 1 left), then 2.
      {"three inflows at one point",
       {{{0, 0}, {10, 0}}, {{10, 0}, {20, 5}}, {{10, 0}, {20, 0}}, {{10, 0}, {20, -5}}},
       0, 0.1, 0, 0,
       {{100, -1, {0, 0}}, {101, 100, {10, 0}}, {103, 100, {10, 0}}, {102, 100, {10, 0}}}},
      {"a line drawn through the outlet point is not upstream of it",
       {{{0, 0}, {10, 0}}, {{-10, 0}, {0, 0}}},
       0, 0.1, 0, 0, {{100, -1, {0, 0}}}},
      {"an outlet whose ends lie within the tolerance", {{{0, 0}, {0.05, 0.05}}}, 0, 0.1, 1008, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto in = lines(c.shapes);
    auto net = make<IgvShpNetwork>("Gvanalysis.gvShpNetwork");
    LONG ambiguous = -1;
    net->Build(in.get(), 0, c.finalPoint, c.tolerance, gvNO_RESOLUTION, nullptr, &ambiguous);
    EXPECT_EQ(lastError(net.get()), c.code);
    auto sf = networkShapefile(net.get());
    if (c.code != 0) {
      EXPECT_FALSE(sf);
      continue;
    }
    ASSERT_TRUE(sf);
    EXPECT_EQ(ambiguous, c.ambiguous);
    ASSERT_EQ(numShapes(sf.get()), static_cast<long>(c.rows.size()));
    for (long i = 0; i < static_cast<long>(c.rows.size()); ++i) {
      const Row& r = c.rows[i];
      SCOPED_TRACE(r.code);
      EXPECT_EQ(cellLong(sf.get(), 2, i), r.code);
      const long p = cellLong(sf.get(), 1, i);
      EXPECT_EQ(p < 0 ? -1 : cellLong(sf.get(), 2, p), r.parentCode);
      const XY first = point(sf.get(), i, 0);
      EXPECT_DOUBLE_EQ(first.x, r.first.x);
      EXPECT_DOUBLE_EQ(first.y, r.first.y);
    }
    auto again = make<IgvShpNetwork>("Gvanalysis.gvShpNetwork");
    VARIANT_BOOL ok = VARIANT_FALSE;
    again->Open(sf.get(), nullptr, &ok);
    EXPECT_TRUE(ok) << lastError(again.get());
    ComPtr<IgvGrid> grid;
    again->RasterizeD8(VARIANT_TRUE, nullptr, 1.0, nullptr, grid.put());
    EXPECT_TRUE(grid) << lastError(again.get());
  }
}

TEST_F(NetworkTest, ReparentingMovesTheSubtreeAndItsDistances) {
  auto in = lines(kTree);
  LONG ambiguous = -1;
  auto net = build(in.get(), 0, 1, 0.1, ambiguous);
  auto sf = networkShapefile(net.get());
  // Upstream of the current shape: refused, nothing changes.
  moveTo(net.get(), 1);
  net->put_ParentIndex(3);
  EXPECT_EQ(lastError(net.get()), 1014);
  EXPECT_EQ(parent(net.get()), 0);
  net->put_ParentIndex(1);
  EXPECT_EQ(lastError(net.get()), 1014);
  moveTo(net.get(), 0);
  net->put_ParentIndex(1);
  EXPECT_EQ(lastError(net.get()), 1013);

  // Shape 1 (with 3 above it) moves onto shape 2; its first point (10,0)
  // lies nearer 2's upstream end (20,-10) than its last, so it keeps its order.
  moveTo(net.get(), 1);
  net->put_ParentIndex(2);
  EXPECT_EQ(lastError(net.get()), 0);
  EXPECT_EQ(parent(net.get()), 2);
  EXPECT_EQ(cellLong(sf.get(), 1, 1), 2);
  EXPECT_EQ(cellLong(sf.get(), 1, 3), 2);  // 1's ups moved to 2 as well
  const XY first = point(sf.get(), 1, 0);
  EXPECT_DOUBLE_EQ(first.x, 10);
  EXPECT_DOUBLE_EQ(first.y, 0);
  const double len2 = std::hypot(10, 10);
  EXPECT_DOUBLE_EQ(distance(net.get(), 0), 10 + len2);
  moveTo(net.get(), 3);
  EXPECT_DOUBLE_EQ(distance(net.get(), 0), 10 + len2);
  EXPECT_EQ(parent(net.get()), 2);
}

TEST_F(NetworkTest, DeletingRenumbersAndMovesTheCursorToTheFormerParent) {
  auto in = lines(kTree);
  LONG ambiguous = -1;
  auto net = build(in.get(), 0, 1, 0.1, ambiguous);
  auto sf = networkShapefile(net.get());
  moveTo(net.get(), 3);
  VARIANT_BOOL ok = VARIANT_FALSE;
  net->DeleteShape(1, &ok);  // 1 and 3 go
  ASSERT_TRUE(ok);
  EXPECT_EQ(numShapes(sf.get()), 2);
  LONG current = -1;
  net->get_CurrentShapeIndex(&current);
  EXPECT_EQ(current, 0);
  EXPECT_EQ(size(net.get()), 2);
  EXPECT_EQ(cellLong(sf.get(), 0, 1), 1);
  EXPECT_EQ(cellLong(sf.get(), 1, 1), 0);
  EXPECT_EQ(cellLong(sf.get(), 2, 1), 102);

  net->DeleteShape(0, &ok);
  EXPECT_TRUE(ok);
  EXPECT_FALSE(networkShapefile(net.get()));
  net->get_CurrentShapeIndex(&current);
  EXPECT_EQ(current, -1);
  EXPECT_EQ(lastError(net.get()), 1010);
  EXPECT_EQ(numShapes(sf.get()), 2);  // the shapefile keeps its shapes
}

TEST_F(NetworkTest, OpenChecksFieldsValuesAndLoops) {
  auto withIds = [&](const std::vector<std::pair<long, long>>& ids, gvFieldType second) {
    auto sf = make<IgvShapefile>("Gvfeature.gvShapefile");
    Bstr empty("");
    VARIANT_BOOL ok = VARIANT_FALSE;
    sf->CreateNew(empty.get(), gvSHP_POLYLINE, &ok);
    LONG at = 0;
    sf->EditInsertField(field("NET_ID", gvINTEGER, 5).get(), &at, nullptr, &ok);
    at = 1;
    sf->EditInsertField(field("NET_DID", second, 5).get(), &at, nullptr, &ok);
    for (std::size_t i = 0; i < ids.size(); ++i) {
      auto shape = make<IgvShape>("Gvfeature.gvShape");
      shape->Create(gvSHP_POLYLINE, &ok);
      LONG part = 0;
      shape->InsertPart(0, &part, &ok);
      for (LONG k = 0; k < 2; ++k) {
        auto p = make<IgvPoint>("Gvfeature.gvPoint");
        p->put_X(static_cast<double>(i) * 10 + k * 10);
        LONG pk = k;
        shape->InsertPoint(p.get(), &pk, &ok);
      }
      LONG si = static_cast<LONG>(i);
      sf->EditInsertShape(shape.get(), &si, &ok);
      VARIANT v;
      VariantInit(&v);
      v.vt = VT_I4;
      v.lVal = ids[i].first;
      sf->EditCellValue(0, si, v, &ok);
      v.lVal = ids[i].second;
      if (second == gvINTEGER) sf->EditCellValue(1, si, v, &ok);
    }
    return sf;
  };
  auto empty = make<IgvShapefile>("Gvfeature.gvShapefile");
  Bstr none("");
  VARIANT_BOOL ok = VARIANT_FALSE;
  empty->CreateNew(none.get(), gvSHP_POLYLINE, &ok);
  auto oneField = lines({{{0, 0}, {1, 0}}});
  struct Case {
    const char* what;
    ComPtr<IgvShapefile> sf;
    long code;
  } cases[] = {
      {"no shapes", empty, 205},
      {"one field", oneField, 1015},
      {"text field", withIds({{0, -1}}, gvSTRING), 1016},
      {"outlet with a parent", withIds({{0, 1}, {1, 0}}, gvINTEGER), 1017},
      {"wrong id", withIds({{0, -1}, {2, 0}}, gvINTEGER), 1017},
      {"parent outside", withIds({{0, -1}, {1, 2}}, gvINTEGER), 1017},
      {"loop no leaf drains into", withIds({{0, -1}, {1, 2}, {2, 1}}, gvINTEGER), 1014},
      {"valid", withIds({{0, -1}, {1, 0}, {2, 1}, {3, 1}}, gvINTEGER), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto net = make<IgvShpNetwork>("Gvanalysis.gvShpNetwork");
    ok = VARIANT_FALSE;
    net->Open(c.sf.get(), nullptr, &ok);
    EXPECT_EQ(ok != VARIANT_FALSE, c.code == 0);
    EXPECT_EQ(lastError(net.get()), c.code);
    if (c.code == 0) {
      EXPECT_EQ(size(net.get()), 4);
      moveTo(net.get(), 3);
      EXPECT_DOUBLE_EQ(distance(net.get(), 0), 20);
    } else if (c.code == 1014 || c.code == 1017) {
      LONG current = 0;
      net->get_CurrentShapeIndex(&current);
      EXPECT_EQ(current, -1);  // nothing usable is left open
    }
  }
  auto net = make<IgvShpNetwork>("Gvanalysis.gvShpNetwork");
  net->Open(nullptr, nullptr, &ok);
  EXPECT_EQ(lastError(net.get()), 2);
}

// Real stream networks: built, saved, reopened from disk and checked.
TEST_F(NetworkTest, RealNetworksBuildSaveAndReopen) {
  TempDir dir;
  for (const char* name : {"concord_streams", "eberly_net"}) {
    SCOPED_TRACE(name);
    ComPtr<IgvShapefile> in;
    auto net = realNetwork(name, in);
    ASSERT_EQ(lastError(net.get()), 0);
    std::printf("%s: %ld segments, %ld in the network\n", name, numShapes(in.get()), size(net.get()));
    const long built = size(net.get());
    EXPECT_GT(built, 1);
    ComPtr<IgvShapefile> reread;
    auto again = savedAndReopened(net.get(), dir.path() + "/" + name + "_net.shp", reread);
    ASSERT_TRUE(again);
    EXPECT_EQ(size(again.get()), built);
    // Every segment starts where its parent ends (within the tolerance) and
    // keeps its distance through the save.
    for (long i = 1; i < built; ++i) {
      moveTo(net.get(), i);
      moveTo(again.get(), i);
      const long p = parent(again.get());
      ASSERT_EQ(p, parent(net.get()));
      ComPtr<IgvShape> ps;
      reread->get_Shape(p, ps.put());
      LONG n = 0;
      ps->get_NumPoints(&n);
      const XY a = point(reread.get(), i, 0);
      const XY up = point(reread.get(), p, n - 1), down = point(reread.get(), p, 0);
      const bool meets = (std::fabs(a.x - up.x) <= 1.0 && std::fabs(a.y - up.y) <= 1.0) ||
                         (std::fabs(a.x - down.x) <= 1.0 && std::fabs(a.y - down.y) <= 1.0);
      EXPECT_TRUE(meets) << i;
      EXPECT_NEAR(distance(again.get(), 0), distance(net.get(), 0), 1e-6) << i;
    }
  }
}

}  // namespace
}  // namespace gv::test

namespace gv::test {
namespace {

class D8Test : public NetworkTest {
 protected:
  struct Layout {
    double dx, dy, xll, yll;
    long cols, rows;
  };
  static ComPtr<IgvHeader> headerOf(const Layout& l) {
    auto h = make<IgvHeader>("Gvraster.gvHeader");
    h->put_dX(l.dx);
    h->put_dY(l.dy);
    h->put_XllCenter(l.xll);
    h->put_YllCenter(l.yll);
    h->put_NumberCols(l.cols);
    h->put_NumberRows(l.rows);
    return h;
  }
  // The cells, row 0 first, of `net` burnt into a grid of `layout`
  // (GV_CELL_BY_CELL=1 with cellByCell); empty when no grid came back.
  static std::vector<long> burnt(IgvShpNetwork* net, const Layout& layout, bool cellByCell = false,
                                 IgvCallback* callback = nullptr) {
    if (cellByCell) setenv("GV_CELL_BY_CELL", "1", 1);
    ComPtr<IgvGrid> grid;
    net->RasterizeD8(VARIANT_FALSE, headerOf(layout).get(), 30.0, callback, grid.put());
    unsetenv("GV_CELL_BY_CELL");
    std::vector<long> cells;
    if (!grid) return cells;
    EXPECT_EQ(lastError(grid.get()), 0) << "the grid keeps no code of cells outside it";
    for (long r = 0; r < layout.rows; ++r)
      for (long c = 0; c < layout.cols; ++c) cells.push_back(cell(grid.get(), c, r));
    return cells;
  }
  static long cell(IgvGrid* grid, long column, long row) {
    gv::platform::Variant v;
    grid->get_Value(column, row, v.get());
    return longOf(*v.get());
  }
  static long header(IgvGrid* grid, bool cols) {
    ComPtr<IgvHeader> h;
    grid->get_Header(h.put());
    LONG n = 0;
    if (cols)
      h->get_NumberCols(&n);
    else
      h->get_NumberRows(&n);
    return n;
  }
};

TEST_F(D8Test, StraightOutletCodesWestAndNetworkBoundsRound) {
  // One row of five 30 m cells, point 0 in the westernmost.
  auto in = lines({{{0, 0}, {120, 0}}});
  LONG ambiguous = 0;
  auto net = build(in.get(), 0, 0, 0.1, ambiguous);
  ComPtr<IgvGrid> grid;
  net->RasterizeD8(VARIANT_TRUE, nullptr, 30.0, nullptr, grid.put());
  ASSERT_TRUE(grid) << lastError(net.get());
  EXPECT_EQ(header(grid.get(), true), 5);
  EXPECT_EQ(header(grid.get(), false), 1);
  EXPECT_EQ(cell(grid.get(), 0, 0), -1);
  for (long c = 1; c < 5; ++c) EXPECT_EQ(cell(grid.get(), c, 0), 5) << c;

  // Extents 100 x 60 at 30: 3.33 rounds to 3, 2 stays, each plus one.
  auto box = lines({{{0, 0}, {100, 60}}});
  auto boxNet = build(box.get(), 0, 0, 0.1, ambiguous);
  ComPtr<IgvGrid> boxGrid;
  boxNet->RasterizeD8(VARIANT_TRUE, nullptr, 30.0, nullptr, boxGrid.put());
  ASSERT_TRUE(boxGrid);
  EXPECT_EQ(header(boxGrid.get(), true), 4);
  EXPECT_EQ(header(boxGrid.get(), false), 3);
}

TEST_F(D8Test, LoopsAreCutOutAndTributariesKeepTheirParentsJoiningCell) {
  struct Case {
    const char* what;
    std::vector<Line> shapes;
    std::vector<std::vector<long>> rows;  // expected codes, row 0 on top
  } cases[] = {
      // Out to cell 2 and back into cell 1: cell 2 drops out of the path.
      {"doubling back", {{{15, 15}, {75, 15}, {45, 15}}}, {{-1, 5, -1}}},
      // Crossing x = 30 at y = 31, the line clips the north-west cell by one
      // sample, less than 30/2 - 1: that cell stays -1 and the north-east
      // one is coded south-west, across it, to the outlet's cell.
      {"corner clip", {{{15, 15}, {45, 47}}}, {{-1, 6}, {-1, -1}}},
      // The tributary runs back west inside its parent's cells 2 and 1 and
      // turns north: the first shared cell keeps the parent's code, the
      // next is coded toward it.
      {"tributary",
       {{{15, 15}, {105, 15}}, {{105, 15}, {45, 15}, {45, 75}}},
       {{-1, 7, -1, -1}, {-1, 7, -1, -1}, {-1, 1, 5, 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto in = lines(c.shapes);
    LONG ambiguous = 0;
    auto net = build(in.get(), 0, 0, 0.1, ambiguous);
    ComPtr<IgvGrid> grid;
    net->RasterizeD8(VARIANT_TRUE, nullptr, 30.0, nullptr, grid.put());
    ASSERT_TRUE(grid) << lastError(net.get());
    ASSERT_EQ(header(grid.get(), false), static_cast<long>(c.rows.size()));
    ASSERT_EQ(header(grid.get(), true), static_cast<long>(c.rows[0].size()));
    for (std::size_t r = 0; r < c.rows.size(); ++r)
      for (std::size_t col = 0; col < c.rows[r].size(); ++col)
        EXPECT_EQ(cell(grid.get(), static_cast<long>(col), static_cast<long>(r)), c.rows[r][col])
            << "row " << r << " column " << col;
  }
}

// The cells worked out from the header are the ones the grid's ProjToCell
// gives (GV_CELL_BY_CELL=1 asks it for every sample): samples on cell
// edges, points outside the grid, cells of unequal sides and real networks
// burn the same grid cell for cell both ways, and so does the network saved
// and opened again, whose points come from the file.
TEST_F(D8Test, CellsFromTheHeaderAreTheGridsOwn) {
  struct Case {
    const char* what;
    std::vector<Line> shapes;     // or a network from tests/data
    const char* network = nullptr;
    double cell = 30;             // network bounds; 0: the header below
    double dx = 0, dy = 0, xll = 0, yll = 0;
    long cols = 0, rows = 0;
    gvShpfileType type = gvSHP_POLYLINE;  // with Z the points come through the shapes
  } cases[] = {
      // Every vertex and many samples sit exactly on a cell edge (halves).
      {"edges", {{{15, 15}, {75, 15}, {75, 75}, {15, 75}, {45, 45}, {105, 15}, {105, 105}}}},
      // Along a row's edge, then a column's, from a point half a cell west
      // of the first centre: every sample is a half, rounded upward.
      {"along edges", {{{-15, 15}, {75, 15}, {75, 165}}}, nullptr, 0, 30, 30, 0, 0, 6, 6},
      {"edges, with Z", {{{15, 15}, {75, 15}, {75, 75}, {15, 75}, {45, 45}, {105, 15}, {105, 105}}}, nullptr,
       30, 0, 0, 0, 0, 0, 0, gvSHP_POLYLINEZ},
      {"steep and shallow", {{{0, 0}, {1, 90}, {91, 91}, {181, 92.5}, {240, 0.5}}}},
      // Lines leave the grid on every side; cells 30 by 20, samples at 20/30.
      {"outside an uneven grid", {{{-50, -30}, {40, 20}, {200, 40}, {90, 100}}}, nullptr, 0, 30, 20, 10.5, -3.25, 5, 4},
      // Steps of thousands of cells over a grid of a few: only the samples
      // near the grid are followed, and the cells come out as if every one
      // had been. The lines cross the grid, leave it and come back (past a
      // vertex just outside it, along themselves, and far away), and run
      // along a column's edge.
      {"long steps over a small grid",
       {{{-3000, -2000}, {2.3, 1.7}, {3000, 2500}, {5.4, 3.1}, {-2.6, 4.2}, {2.6, 0.4}, {2.6, -2800}}},
       nullptr, 0, 1, 1, 0, 0, 6, 5},
      {"out and back along itself",
       {{{2.5, 2.5}, {4000, 2.7}, {1.2, 3.9}, {-3000, -1500}, {3.1, 0.2}, {-2999, -1499.5}}},
       nullptr, 0, 1, 1, 0, 0, 6, 5},
      {"long steps inside a grid",
       {{{1.5, 2.2}, {398.3, 297.1}, {2.7, 150.4}, {250.5, 0.5}, {250.5, 290}, {10, 290}}}, nullptr, 0, 1, 1, 0,
       0, 400, 300},
      {"long steps on cell edges", {{{2.5, -3000}, {2.5, 3000}, {-2000, 2.5}, {3000, 2.5}}}, nullptr, 0, 1, 1, 0, 0, 6, 5},
      // Cells 40 wide and 1 high: a line along a row stays for 1200
      // samples in each, which strides cross.
      {"long flat cells", {{{-500, 3.3}, {600, 5.9}, {100, 1.2}, {140.5, 6.8}}}, nullptr, 0, 40, 1, 0, 0, 5, 8},
      {"concord_streams", {}, "concord_streams", 30},
      {"eberly_net", {}, "eberly_net", 7.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ComPtr<IgvShapefile> in;
    ComPtr<IgvShpNetwork> net;
    if (c.network) {
      net = realNetwork(c.network, in);
    } else {
      in = lines(c.shapes, c.type);
      LONG ambiguous = 0;
      net = build(in.get(), 0, 0, 0.1, ambiguous);
    }
    ASSERT_EQ(lastError(net.get()), 0);
    auto h = make<IgvHeader>("Gvraster.gvHeader");
    h->put_dX(c.dx);
    h->put_dY(c.dy);
    h->put_XllCenter(c.xll);
    h->put_YllCenter(c.yll);
    h->put_NumberCols(c.cols);
    h->put_NumberRows(c.rows);
    // The network saved and opened again: its points come from the file.
    TempDir dir;
    ComPtr<IgvShapefile> file;
    auto reopened = savedAndReopened(net.get(), dir.path() + "/net.shp", file);
    ASSERT_TRUE(reopened);

    const auto burn = [&](IgvShpNetwork* network, bool cellByCell) {
      if (cellByCell) setenv("GV_CELL_BY_CELL", "1", 1);
      ComPtr<IgvGrid> grid;
      network->RasterizeD8(c.cell > 0 ? VARIANT_TRUE : VARIANT_FALSE, h.get(), c.cell, nullptr, grid.put());
      unsetenv("GV_CELL_BY_CELL");
      std::vector<long> cells;
      EXPECT_TRUE(grid) << lastError(network);
      if (!grid) return cells;
      const long cols = header(grid.get(), true), rows = header(grid.get(), false);
      for (long r = 0; r < rows; ++r)
        for (long col = 0; col < cols; ++col) cells.push_back(cell(grid.get(), col, r));
      return cells;
    };
    const std::vector<long> reference = burn(net.get(), true);
    const auto coded = std::count_if(reference.begin(), reference.end(), [](long v) { return v != -1; });
    EXPECT_GT(coded, 3);  // something was burnt
    for (const auto& [what, burnt] : {std::pair{"from the header", burn(net.get(), false)},
                                      std::pair{"from the file", burn(reopened.get(), false)}}) {
      SCOPED_TRACE(what);
      ASSERT_EQ(burnt.size(), reference.size());
      long different = 0;
      for (std::size_t i = 0; i < burnt.size(); ++i) different += burnt[i] != reference[i];
      EXPECT_EQ(different, 0) << "of " << burnt.size() << " cells";
    }
  }
}

TEST_F(D8Test, RefusalsAndTheCallersHeaderKept) {
  auto in = lines({{{0, 0}, {120, 0}}});
  LONG ambiguous = 0;
  auto net = build(in.get(), 0, 0, 0.1, ambiguous);
  ComPtr<IgvGrid> grid;
  net->RasterizeD8(VARIANT_TRUE, nullptr, 0.0, nullptr, grid.put());
  EXPECT_FALSE(grid);
  EXPECT_EQ(lastError(net.get()), 9);
  net->RasterizeD8(VARIANT_FALSE, nullptr, 30.0, nullptr, grid.put());
  EXPECT_EQ(lastError(net.get()), 2);
  // A header's cell sizes: the smaller one decides, and names itself.
  struct Sizes {
    double dx, dy;
    long code;
  } sizes[] = {{0, 30, 604}, {30, -1, 603}, {-2, -1, 604}, {-1, -2, 603}};
  for (const Sizes& c : sizes) {
    SCOPED_TRACE(c.code);
    CellSizeHeader bad(c.dx, c.dy);
    RecordingCallback callback;
    ComPtr<IgvGrid> none;
    net->RasterizeD8(VARIANT_FALSE, &bad, 30.0, &callback, none.put());
    EXPECT_FALSE(none);
    EXPECT_EQ(callback.errorCodes(), std::vector<long>{c.code});
    EXPECT_EQ(lastError(net.get()), c.code);
  }
  // Cells too small to count in a grid's size: no grid, never one of
  // another size.
  net->RasterizeD8(VARIANT_TRUE, nullptr, 1e-9, nullptr, grid.put());
  EXPECT_FALSE(grid);
  EXPECT_EQ(lastError(net.get()), 401);

  auto h = make<IgvHeader>("Gvraster.gvHeader");
  h->put_dX(30);
  h->put_dY(30);
  h->put_NumberCols(6);
  h->put_NumberRows(2);
  VARIANT nodata;
  VariantInit(&nodata);
  nodata.vt = VT_I4;
  nodata.lVal = -9999;
  h->put_NodataValue(nodata);
  net->RasterizeD8(VARIANT_FALSE, h.get(), 30.0, nullptr, grid.put());
  ASSERT_TRUE(grid) << lastError(net.get());
  EXPECT_EQ(header(grid.get(), true), 6);
  for (long c = 1; c < 5; ++c) EXPECT_EQ(cell(grid.get(), c, 1), 5) << c;
  EXPECT_EQ(cell(grid.get(), 5, 1), -1);
  gv::platform::Variant kept;
  h->get_NodataValue(kept.get());
  EXPECT_EQ(longOf(*kept.get()), -9999);
}

// Each operation reports rising percentages per phase under its own
// messages and ends at 100; failures reach the callback given.
TEST_F(D8Test, ProgressRisesToOneHundredInEveryOperation) {
  auto in = lines(kTree);
  auto net = make<IgvShpNetwork>("Gvanalysis.gvShpNetwork");
  using Phases = std::vector<std::string>;
  auto check = [](const RecordingCallback& callback, const Phases& phases) {
    Phases seen;
    long last = -1;
    for (const auto& e : callback.events) {
      ASSERT_FALSE(e.isError) << e.number;
      if (seen.empty() || seen.back() != e.message) {
        seen.push_back(e.message);
      } else {
        EXPECT_GT(e.number, last) << e.message;
      }
      last = e.number;
    }
    EXPECT_EQ(seen, phases);
    ASSERT_FALSE(callback.events.empty());
    EXPECT_EQ(callback.events.back().number, 100);
  };
  RecordingCallback building;
  LONG ambiguous = -1;
  net->Build(in.get(), 0, 1, 0.1, gvNO_RESOLUTION, &building, &ambiguous);
  check(building, {"gvShpNetwork::Build", "gvShpNetwork::Copying Shapefile"});

  auto sf = networkShapefile(net.get());
  RecordingCallback opening;
  VARIANT_BOOL ok = VARIANT_FALSE;
  net->Open(sf.get(), &opening, &ok);
  ASSERT_TRUE(ok);
  check(opening, {"gvShpNetwork::Open", "gvShpNetwork::Verifying Integrity of Network"});

  RecordingCallback burning;
  ComPtr<IgvGrid> grid;
  net->RasterizeD8(VARIANT_TRUE, nullptr, 1.0, &burning, grid.put());
  ASSERT_TRUE(grid);
  check(burning, {"gvShpNetwork::RasterizeD8"});
  EXPECT_EQ(burning.events.front().number, 0);

  RecordingCallback refused;
  net->Build(in.get(), 0, 0, 12.0, gvNO_RESOLUTION, &refused, &ambiguous);
  EXPECT_EQ(refused.errorCodes(), std::vector<long>{1008});
}

// Lines of 100 km over a grid of four by four cells of a micrometre: some
// 10^11 samples each, of which only those near the grid are followed, so
// the burn ends at once with the cells the lines cross coded toward point 0.
TEST_F(D8Test, LongLinesOverMicrometreCellsEndAtOnce) {
  const Layout micro{1e-6, 1e-6, 0, 0, 4, 4};
  struct Case {
    const char* what;
    Line line;  // point 0 downstream
    std::vector<long> rows;
  } cases[] = {
      {"west to east along row 1", {{-1e5, 2e-6}, {1e5, 2e-6}},
       {-1, -1, -1, -1, 5, 5, 5, 5, -1, -1, -1, -1, -1, -1, -1, -1}},
      {"south to north along column 3", {{3e-6, -1e5}, {3e-6, 1e5}},
       {-1, -1, -1, 7, -1, -1, -1, 7, -1, -1, -1, 7, -1, -1, -1, 7}},
      {"south-west to north-east through the corners", {{-1e5, -1e5}, {1e5, 1e5}},
       {-1, -1, -1, 6, -1, -1, 6, -1, -1, 6, -1, -1, 6, -1, -1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto in = lines({c.line});
    LONG ambiguous = 0;
    auto net = build(in.get(), 0, 0, 0.1, ambiguous);
    RecordingCallback callback;
    EXPECT_EQ(burnt(net.get(), micro, false, &callback), c.rows);
    ASSERT_FALSE(callback.events.empty());
    EXPECT_EQ(callback.events.back().number, 100);
    EXPECT_TRUE(callback.errorCodes().empty());
  }
}

// What the burn gives up: cells more than two cells outside the grid are
// not in the path, so a line that crosses its own track far out cuts no
// loop there. Followed sample by sample (GV_CELL_BY_CELL=1), the crossing
// 2000 cells west of the grid cuts the row the line crossed out of the path
// and the grid stays empty; burnt from the header, the row keeps its codes.
TEST_F(D8Test, AFarCrossingOfItsOwnTrackCutsNoLoop) {
  const Layout small{1, 1, 0, 0, 6, 5};
  auto in = lines({{{-3000, 2}, {3000, 2}, {3000, 1000}, {-2000, 1000}, {-2000, -1000}}});
  LONG ambiguous = 0;
  auto net = build(in.get(), 0, 0, 0.1, ambiguous);
  std::vector<long> rowCoded(30, -1);
  for (long c = 0; c < 6; ++c) rowCoded[2 * 6 + c] = 5;
  EXPECT_EQ(burnt(net.get(), small), rowCoded);
  EXPECT_EQ(burnt(net.get(), small, true), std::vector<long>(30, -1));
}

// Headers of extreme cell sizes and lines with points at infinity, NaN or
// of no length: each burns its grid or fails with a code, never hangs.
TEST_F(D8Test, ExtremeHeadersAndPointsGiveCellsOrACode) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    Layout layout;
    Line line;
    long code;                // 0: a grid with `cells`
    std::vector<long> cells;  // row 0 first
    long broken = -1;         // point index set to `brokenX` after the build
    double brokenX = 0;
  } cases[] = {
      {"cells of 10^300: the line lies in one", {1e300, 1e300, 0, 0, 3, 3}, {{-1e5, 0}, {1e5, 0}}, 0,
       std::vector<long>(9, -1)},
      // 10^301 samples per metre: a step's count stops growing long before
      // its end, so no loop over it could end.
      {"cells of 10^-300", {1e-300, 1e-300, 0, 0, 3, 3}, {{-1e5, 0}, {1e5, 0}}, 9, {}},
      {"cells 10^300 by 10^-300", {1e300, 1e-300, 0, 0, 3, 3}, {{-1e5, 0}, {1e5, 0}}, 9, {}},
      {"a grid of one cell", {30, 30, 0, 0, 1, 1}, {{-100, 0}, {100, 0}}, 0, {5}},
      {"a line of no length", {30, 30, 0, 0, 3, 1}, {{1, 1}, {61, 1}}, 0, {-1, -1, -1}, 1, 1},
      // The steps to and from the broken point are left out; the last
      // point is coded toward the last cell before them.
      {"a point at NaN", {30, 30, -90, 0, 11, 1}, {{-90, 0}, {0, 0}, {100, 0}, {210, 0}}, 0,
       {-1, 5, 5, 5, -1, -1, -1, -1, -1, -1, 5}, 2, nan},
      {"a point at infinity", {30, 30, -90, 0, 11, 1}, {{-90, 0}, {0, 0}, {100, 0}, {210, 0}}, 0,
       {-1, 5, 5, 5, -1, -1, -1, -1, -1, -1, 5}, 2, inf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto in = lines({c.line});
    LONG ambiguous = 0;
    auto net = build(in.get(), 0, 0, 0, ambiguous);
    ASSERT_EQ(lastError(net.get()), 0);
    if (c.broken >= 0) {  // the network's shapes are shared in edit mode
      ComPtr<IgvShape> shape;
      networkShapefile(net.get())->get_Shape(0, shape.put());
      ComPtr<IgvPoint> p;
      shape->get_Point(c.broken, p.put());
      p->put_X(c.brokenX);
    }
    RecordingCallback callback;
    const std::vector<long> cells = burnt(net.get(), c.layout, false, &callback);
    EXPECT_EQ(cells, c.cells);
    EXPECT_EQ(lastError(net.get()), c.code);
    EXPECT_EQ(callback.errorCodes(), c.code ? std::vector<long>{c.code} : std::vector<long>{});
  }
}

// A long segment reports its share as it goes, and a callback that closes
// the network, or builds another in its place, stops the burn with 5
// (nothing is left to burn over).
TEST_F(D8Test, ProgressWithinASegmentAndACallbackThatStopsIt) {
  Line zigzag;
  for (int i = 0; i <= 400; ++i) zigzag.push_back({i % 2 ? 130.0 : 0.0, i * 0.02});
  auto in = lines({zigzag});
  LONG ambiguous = 0;
  auto net = build(in.get(), 0, 0, 0.1, ambiguous);
  const Layout wide{1, 1, 0, 0, 131, 9};
  RecordingCallback callback;
  ASSERT_FALSE(burnt(net.get(), wide, false, &callback).empty());
  const std::vector<long> percents = callback.percents();
  EXPECT_GT(std::count_if(percents.begin(), percents.end(), [](long p) { return p > 0 && p < 100; }), 10);
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));

  const std::function<void(IgvShpNetwork*)> changes[] = {
      [](IgvShpNetwork* n) {
        VARIANT_BOOL ok = VARIANT_FALSE;
        n->Close(&ok);
      },
      [&](IgvShpNetwork* n) {
        auto other = lines(kTree);
        LONG found = 0;
        n->Build(other.get(), 0, 1, 0.1, gvNO_RESOLUTION, nullptr, &found);
      },
  };
  for (const auto& change : changes) {
    for (const char* when : {"within a segment", "between segments", "at the opening report"}) {
      SCOPED_TRACE(when);
      const bool oneSegment = when[0] == 'w', atOpening = when[0] == 'a';
      auto source = lines(oneSegment ? std::vector<Line>{zigzag} : kTree);
      auto running = build(source.get(), 0, oneSegment ? 0 : 1, 0.1, ambiguous);
      RecordingCallback stopping;
      stopping.onEachProgress =
          onceAt([&](const RecordingCallback::Event& e) { return atOpening || e.number > 0; },
                 [&] { change(running.get()); });
      EXPECT_TRUE(burnt(running.get(), wide, false, &stopping).empty());
      EXPECT_EQ(stopping.errorCodes(), std::vector<long>{5});
      EXPECT_EQ(lastError(running.get()), 5);
    }
  }
}

}  // namespace
}  // namespace gv::test
