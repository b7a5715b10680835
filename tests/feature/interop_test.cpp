// Interoperability with independent readers and writers: we read real
// shapefiles and the files shapelib's tools and ogr2ogr write as shpdump
// reads them, and shpdump and ogrinfo read every type we write with the
// same coordinates and attributes.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "feature_objects.h"
#include "gv/platform/variant.h"
#include "peer_tools.h"
#include "test_variants.h"

namespace gv::test {
namespace {

// Drives the same small geometries through two independent toolsets and compares the results
// vertex by vertex. geometryOf supplies two shapes for a type, and writeOurs saves them with two
// attributes through the objects. One test has shpdump and ogrinfo read that file. In the other
// direction, shpcreate with shpadd, and ogr2ogr, produce files that expectReadAsShapelibDoes opens
// and checks against shpdump. Each row of this table ties a type to the two names the tools use
// for it, which also keep the output files of the loops apart.
struct TypeCase {
  gvShpfileType type;
  const char* shpcreateName;  // as shpcreate names it
  const char* dumpName;       // as shpdump prints it
};
const TypeCase kTypes[] = {
    {gvSHP_POINT, "point", "Point"},           {gvSHP_POINTZ, "pointz", "PointZ"},
    {gvSHP_MULTIPOINT, "multipoint", "MultiPoint"}, {gvSHP_MULTIPOINTZ, "multipointz", "MultiPointZ"},
    {gvSHP_MULTIPOINTM, "multipointm", "MultiPointM"}, {gvSHP_POLYLINE, "arc", "Arc"},
    {gvSHP_POLYLINEZ, "arcz", "ArcZ"},         {gvSHP_POLYLINEM, "arcm", "ArcM"},
    {gvSHP_POLYGON, "polygon", "Polygon"},     {gvSHP_POLYGONZ, "polygonz", "PolygonZ"},
    {gvSHP_POLYGONM, "polygonm", "PolygonM"},
};

// shpdump prints 15 significant digits.
void expectPrinted(double ours, double printed) {
  // The tolerance is relative above 1 and absolute below it: a printed 250000 allows 2.5e-8, a
  // printed 0.001 allows 1e-13. That leaves room for the rounding of the printed digits.
  EXPECT_NEAR(ours, printed, 1e-13 * std::max(1.0, std::fabs(printed)));
}

bool hasZ(gvShpfileType t) { return t == 11 || t == 13 || t == 15 || t == 18; }
// Types with Z carry a measure as well, so hasM is true for them too. Code that picks one layout
// has to ask hasZ first.
bool hasM(gvShpfileType t) { return hasZ(t) || t == 21 || t == 23 || t == 25 || t == 28; }

// Two shapes of each family: X Y of every vertex, Z = index + 1 and
// M = 10 * (index + 1); the first line and polygon have two parts.
struct Geometry {
  std::vector<std::vector<std::array<double, 4>>> shapes;
  std::vector<std::vector<int>> parts;
};
// The same type gives the same geometry on each call, so a test can call this again for its
// expected values instead of getting them from writeOurs.
Geometry geometryOf(gvShpfileType type) {
  auto with = [](std::vector<std::pair<double, double>> xy) {
    std::vector<std::array<double, 4>> v;
    for (std::size_t i = 0; i < xy.size(); ++i)
      v.push_back({xy[i].first, xy[i].second, double(i + 1), 10.0 * double(i + 1)});
    return v;
  };
  Geometry g;
  // The last digit is the family and the tens select plain, Z or M: 8, 18 and 28 are all
  // multipoints.
  switch (type % 10) {
    case 1:  // points
      g.shapes = {with({{1.5, 2.25}}), with({{-7, 8.125}})};
      g.parts = {{}, {}};
      break;
    case 8:
      g.shapes = {with({{1.5, 2.25}, {3, 4}, {-5, 6.5}}), with({{10, 20}})};
      g.parts = {{}, {}};
      break;
    case 3:
      g.shapes = {with({{0, 0}, {1, 1}, {5, 5}, {6, 4.5}}), with({{-1, -1}, {-2, -3}})};
      // Starts are vertex indices, so {0, 2} cuts the four vertices into two lines of two.
      g.parts = {{0, 2}, {0}};
      break;
    default:  // polygons: an outer ring (clockwise) with a hole, and a plain ring
      g.shapes = {with({{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}, {2, 2}, {4, 2}, {4, 4}, {2, 2}}),
                  with({{20, 0}, {20, 5}, {25, 5}, {20, 0}})};
      // The outer ring has five vertices including its closing one, so the hole starts at index 5.
      g.parts = {{0, 5}, {0}};
  }
  return g;
}

class InteropTest : public ShapefileTest {
 protected:
  void SetUp() override {
    ShapefileTest::SetUp();
    // A fatal failure in the base SetUp returns from that function alone, so it has to be checked
    // here before going on.
    if (HasFatalFailure()) return;
    if (!havePeerTool("shpdump") || !havePeerTool("ogrinfo")) GTEST_SKIP() << "shapelib tools or GDAL missing";
  }

  // Writes base.shp of type through the objects: the geometry above, a
  // text and a real attribute per shape.
  std::string writeOurs(const std::string& base, gvShpfileType type) {
    const std::string path = dir_.file(base + ".shp");
    auto sf = newShapefile();
    EXPECT_TRUE(createNew(sf.get(), path, type));
    VARIANT_BOOL ok = 0;
    LONG at = 0;
    // Both fields are in place before the first shape, so the cells can be filled in the same loop
    // that inserts the shapes.
    sf->EditInsertField(newField("NAME", gvSTRING, 10).get(), &at, nullptr, &ok);
    at = 1;
    sf->EditInsertField(newField("VALUE", gvDOUBLE, 12, 3).get(), &at, nullptr, &ok);
    const Geometry g = geometryOf(type);
    const char* names[] = {"first", "second"};
    for (std::size_t s = 0; s < g.shapes.size(); ++s) {
      auto shape = newShape(type);
      for (const auto& v : g.shapes[s]) {
        // Far beyond the last vertex, so that points are appended in order. It is passed by
        // address and therefore set afresh for each point.
        LONG end = 1 << 30;
        shape->InsertPoint(newPoint(v[0], v[1], v[2], v[3]).get(), &end, &ok);
      }
      // Parts follow the points because their starts refer to vertices already present. Point and
      // multipoint shapes have an empty list and skip this loop.
      for (std::size_t p = 0; p < g.parts[s].size(); ++p) {
        LONG position = static_cast<LONG>(p);
        shape->InsertPart(g.parts[s][p], &position, &ok);
      }
      EXPECT_TRUE(insert(sf.get(), shape.get()));
      std::vector<Bstr> keep;
      sf->EditCellValue(0, static_cast<LONG>(s), text(names[s], keep), &ok);
      EXPECT_EQ(ok, 1);
      // Gives 1.5 and 2.5, the values looked for in ogrinfo's report.
      sf->EditCellValue(1, static_cast<LONG>(s), r8(1.5 + static_cast<double>(s)), &ok);
      EXPECT_EQ(ok, 1);
    }
    EXPECT_TRUE(stopShapes(sf.get(), true));
    EXPECT_TRUE(stopTable(sf.get(), true));
    // The path is returned after the close, so the outside tools do not read a file that is still
    // being edited.
    EXPECT_TRUE(close(sf.get()));
    return path;
  }

  // Our reading of path, shape by shape, against shpdump's.
  void expectReadAsShapelibDoes(const std::string& path) {
    SCOPED_TRACE(path);
    const std::vector<DumpedShape> dumped = shpdump(path);
    auto sf = newShapefile();
    // A failed ASSERT leaves this helper but not the test calling it, so the remaining files are
    // still tried.
    ASSERT_TRUE(open(sf.get(), path)) << lastError(sf.get());
    ASSERT_EQ(count(sf.get()), static_cast<long>(dumped.size()));
    gvShpfileType fileType = gvSHP_NULLSHAPE;
    sf->get_ShapefileType(&fileType);
    for (LONG i = 0; i < count(sf.get()); ++i) {
      SCOPED_TRACE(i);
      const DumpedShape& d = dumped[static_cast<std::size_t>(i)];
      ComPtr<IgvShape> shape;
      sf->get_Shape(i, shape.put());
      ASSERT_TRUE(shape) << lastError(sf.get());
      const auto ours = vertices(shape.get());
      ASSERT_EQ(ours.size(), d.vertices.size());
      for (std::size_t v = 0; v < ours.size(); ++v) {
        expectPrinted(ours[v][0], d.vertices[v][0]);
        expectPrinted(ours[v][1], d.vertices[v][1]);
        // Z and M are compared according to the type of the file, because the dump holds 0 where
        // shpdump prints none.
        if (hasZ(fileType)) expectPrinted(ours[v][2], d.vertices[v][2]);
        if (hasM(fileType)) expectPrinted(ours[v][3], d.vertices[v][3]);
      }
      LONG parts = 0;
      shape->get_NumParts(&parts);
      // Part starts matter for lines and polygons alone, and a null shape inside such a file has
      // none to compare.
      if (d.type != "NullShape" && (fileType % 10 == 3 || fileType % 10 == 5)) {
        std::vector<int> starts;
        for (LONG p = 0; p < parts; ++p) {
          LONG start = 0;
          shape->get_Part(p, &start);
          starts.push_back(start);
        }
        EXPECT_EQ(starts, d.partStarts);
      }
      LONG n = 0;
      const std::vector<double> xy = quickPoints(sf.get(), i, &n);
      ASSERT_EQ(xy.size(), 2 * ours.size());
      for (std::size_t v = 0; v < ours.size(); ++v) {
        // Both values are doubles we read from the same file, by two different calls, so they must
        // be equal exactly; no printed text lies between them.
        EXPECT_EQ(xy[2 * v], ours[v][0]);
        EXPECT_EQ(xy[2 * v + 1], ours[v][1]);
      }
    }
  }
};

TEST_F(InteropTest, WeReadRealShapefilesAsShapelibDoes) {
  for (const char* base : {"point", "pointz", "multipoint", "multipointm", "multipointz", "polyline", "polylinem",
                           "polylinez", "polygon", "polygonm", "polygonz", "nc", "null", "empty", "Polygon_Holes"}) {
    expectReadAsShapelibDoes(copyOfData(base));
  }
}

TEST_F(InteropTest, ShapelibAndOgrReadEveryTypeWeWrite) {
  for (const TypeCase& t : kTypes) {
    SCOPED_TRACE(t.dumpName);
    const std::string path = writeOurs(std::string("ours_") + t.shpcreateName, t.type);
    const std::vector<DumpedShape> dumped = shpdump(path);
    const Geometry g = geometryOf(t.type);
    ASSERT_EQ(dumped.size(), g.shapes.size());
    for (std::size_t s = 0; s < dumped.size(); ++s) {
      EXPECT_EQ(dumped[s].type, t.dumpName);
      ASSERT_EQ(dumped[s].vertices.size(), g.shapes[s].size());
      for (std::size_t v = 0; v < g.shapes[s].size(); ++v) {
        // Exact equality works although the numbers went through text: values such as 2.25 and
        // 8.125 are exact in binary and short in decimal.
        EXPECT_EQ(dumped[s].vertices[v][0], g.shapes[s][v][0]);
        EXPECT_EQ(dumped[s].vertices[v][1], g.shapes[s][v][1]);
        if (hasZ(t.type)) {
          EXPECT_EQ(dumped[s].vertices[v][2], g.shapes[s][v][2]);
        }
        if (hasM(t.type)) {
          EXPECT_EQ(dumped[s].vertices[v][3], g.shapes[s][v][3]);
        }
      }
      if (!g.parts[s].empty()) {
        EXPECT_EQ(dumped[s].partStarts, g.parts[s]);
      }
    }
    const std::string report = ogrinfo(path);
    EXPECT_NE(report.find("NAME (String) = first"), std::string::npos) << report;
    EXPECT_NE(report.find("NAME (String) = second"), std::string::npos) << report;
    // A substring search, so it matches whether the value is printed as 1.5 or padded to 1.500.
    EXPECT_NE(report.find("VALUE (Real) = 1.5"), std::string::npos) << report;
    EXPECT_NE(report.find("VALUE (Real) = 2.5"), std::string::npos) << report;
    for (const auto& shape : g.shapes) {
      char pair[64];
      // Looks for the first vertex of each shape as ogrinfo prints it, for example "1.5 2.25".
      std::snprintf(pair, sizeof pair, "%g %g", shape[0][0], shape[0][1]);
      EXPECT_NE(report.find(pair), std::string::npos) << pair << "\n" << report;
    }
    EXPECT_EQ(report.find("ERROR"), std::string::npos) << report;
  }
}

TEST_F(InteropTest, WeReadWhatShpaddAndOgr2ogrWrite) {
  for (const TypeCase& t : kTypes) {
    SCOPED_TRACE(t.dumpName);
    // shpcreate and shpadd, with a table from dbfcreate and dbfadd.
    const std::string base = dir_.file(std::string("shapelib_") + t.shpcreateName);
    const Geometry g = geometryOf(t.type);
    // The steps are joined with &&, so the first tool that fails gives the whole command a nonzero
    // status for the ASSERT below.
    std::string command = "shpcreate '" + base + "' " + t.shpcreateName;
    for (std::size_t s = 0; s < g.shapes.size(); ++s) {
      command += " && shpadd '" + base + "'" + (hasZ(t.type) ? " -zm" : hasM(t.type) ? " -m" : "");
      for (std::size_t v = 0; v < g.shapes[s].size(); ++v) {
        // The first part starts implicitly, so p begins at 1. A "+" goes before the vertex that
        // opens a later part, for the polygon with a hole before vertex 5.
        for (std::size_t p = 1; p < g.parts[s].size(); ++p)
          if (g.parts[s][p] == static_cast<int>(v)) command += " +";
        char values[128];
        const auto& x = g.shapes[s][v];
        if (hasZ(t.type)) {
          // Seventeen significant digits bring a double back unchanged. Four such numbers with
          // their spaces take at most 100 characters, so the buffer is large enough.
          std::snprintf(values, sizeof values, " %.17g %.17g %.17g %.17g", x[0], x[1], x[2], x[3]);
        } else if (hasM(t.type)) {
          // Without Z the measure is the third number, hence x[3] straight after x[1].
          std::snprintf(values, sizeof values, " %.17g %.17g %.17g", x[0], x[1], x[3]);
        } else {
          std::snprintf(values, sizeof values, " %.17g %.17g", x[0], x[1]);
        }
        command += values;
      }
    }
    // Adds two table rows for the two shapes of geometryOf; a third shape there would need another
    // dbfadd here.
    command += " && dbfcreate '" + base + "' -n ID 5 0 && dbfadd '" + base + "' 1 && dbfadd '" + base + "' 2";
    ASSERT_EQ(runCommand(command + " >/dev/null"), 0) << command;
    expectReadAsShapelibDoes(base + ".shp");

    // ogr2ogr copying a file of ours.
    const std::string ours = writeOurs(std::string("for_ogr_") + t.shpcreateName, t.type);
    const std::string copy = dir_.file(std::string("ogr_") + t.shpcreateName + ".shp");
    ASSERT_EQ(runCommand("ogr2ogr -f 'ESRI Shapefile' '" + copy + "' '" + ours + "' 2>&1"), 0);
    // The copy is checked against shpdump's reading of that same copy, not against geometryOf, so
    // the test does not depend on ogr2ogr keeping the vertex order.
    expectReadAsShapelibDoes(copy);
  }
}

}  // namespace
}  // namespace gv::test
