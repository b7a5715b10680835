// gvConversion's ShapeToShapeZ, TinToShapefile and hBitmapToPicture, and the
// gvTin surface they are tested with, through their interfaces.
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "grid_fixture.h"
#include "gv/platform/ole_picture.h"

namespace gv::test {
namespace {

using XY = std::pair<double, double>;

// Fixture that builds shapes, shapefiles and surfaces through the same interfaces a client uses,
// and reads results back as plain vectors and strings so that a test can compare them in one line.
// The static readers take raw pointers and leave ownership with the caller. GoogleTest makes a new
// fixture for each test, so the folder, its files and conversion_ are not shared between tests.
class ConversionsTest : public GridTest {
 protected:
  ConversionsTest() {
    // shape() and shapefile() below make objects of the Gvfeature and Gvtable classes, so both
    // libraries are registered before a test body starts.
    EXPECT_EQ(ScopedRegistry::registerLibrary(GV_FEATURE_LIBRARY), S_OK);
    EXPECT_EQ(ScopedRegistry::registerLibrary(GV_TABLE_LIBRARY), S_OK);
  }
  // A shape of the type with its points in one part.
  ComPtr<IgvShape> shape(gvShpfileType type, const std::vector<XY>& points) {
    // The part is inserted while the shape has no points, so it starts at point 0 and the points
    // added afterwards belong to it.
    auto s = make<IgvShape>("Gvfeature.gvShape");
    VARIANT_BOOL ok = 0;
    s->Create(type, &ok);
    LONG part = 0;
    s->InsertPart(0, &part, &ok);
    for (auto [x, y] : points) {
      auto p = make<IgvPoint>("Gvfeature.gvPoint");
      p->put_X(x);
      p->put_Y(y);
      // An index far past the end appends, which keeps the points in the order of the list. It is
      // set again for each point because InsertPoint takes it by pointer.
      LONG at = 1 << 20;
      s->InsertPoint(p.get(), &at, &ok);
    }
    return s;
  }
  // A new shapefile in memory (edit mode) with one shape per point list and
  // the fields "Name" (text) and "Count" (integer) holding "s<i>" and 10 i.
  ComPtr<IgvShapefile> shapefile(gvShpfileType type, const std::vector<std::vector<XY>>& shapes) {
    // Fields go in before shapes, so that each new row already has both cells when its values are
    // written. The shape at index 1, for example, gets "s1" and 10.
    auto file = make<IgvShapefile>("Gvfeature.gvShapefile");
    Bstr none(u"");
    VARIANT_BOOL ok = 0;
    file->CreateNew(none.get(), type, &ok);
    EXPECT_EQ(ok, 1);
    const std::pair<const char16_t*, gvFieldType> fields[] = {{u"Name", gvSTRING}, {u"Count", gvINTEGER}};
    for (LONG i = 0; i < 2; ++i) {
      auto field = make<IgvField>("Gvtable.gvField");
      Bstr name(fields[i].first);
      field->put_Name(name.get());
      field->put_Type(fields[i].second);
      field->put_Width(8);
      // The insert calls take the position by pointer, so they get a copy and the loop counter
      // stays out of their reach.
      LONG at = i;
      file->EditInsertField(field.get(), &at, nullptr, &ok);
    }
    for (LONG s = 0; s < static_cast<LONG>(shapes.size()); ++s) {
      LONG at = s;
      file->EditInsertShape(shape(type, shapes[static_cast<size_t>(s)]).get(), &at, &ok);
      std::vector<Bstr> keep;
      file->EditCellValue(0, s, text(("s" + std::to_string(s)).c_str(), keep), &ok);
      file->EditCellValue(1, s, i4(10 * s), &ok);
    }
    return file;
  }
  // Returns x, y and z of each point in shape order. Z is read whatever the shape's type, which is
  // how the tests see heights on shapes that are not of a Z type.
  static std::vector<std::array<double, 3>> pointsOf(IgvShape* s) {
    std::vector<std::array<double, 3>> out;
    LONG n = 0;
    s->get_NumPoints(&n);
    for (LONG k = 0; k < n; ++k) {
      ComPtr<IgvPoint> p;
      s->get_Point(k, p.put());
      std::array<double, 3> xyz{};
      p->get_X(&xyz[0]);
      p->get_Y(&xyz[1]);
      p->get_Z(&xyz[2]);
      out.push_back(xyz);
    }
    return out;
  }
  // Converts the cell to text so that text and integer fields can be compared alike: an integer 10
  // comes back as "10". If the conversion fails, s stays empty and the result is "?". The string
  // is copied out before VariantClear frees the BSTR it is read from.
  static std::string cellText(IgvShapefile* file, LONG field, LONG row) {
    VARIANT v;
    VariantInit(&v);
    file->get_CellValue(field, row, &v);
    VARIANT s;
    VariantInit(&s);
    VariantChangeType(&s, &v, 0, VT_BSTR);
    std::string out = s.vt == VT_BSTR ? gv::platform::bstrToUtf8(s.bstrVal) : "?";
    VariantClear(&s);
    VariantClear(&v);
    return out;
  }
  static ComPtr<IgvShape> shapeAt(IgvShapefile* file, LONG index) {
    ComPtr<IgvShape> s;
    file->get_Shape(index, s.put());
    return s;
  }
  // Writes the text to surface.tin and opens that file. A second call within one test overwrites
  // the file of the first.
  ComPtr<IgvTin> tinFrom(const std::string& contents) {
    writeFile(dir_.file("surface.tin"), contents);
    auto tin = make<IgvTin>("Gvanalysis.gvTin");
    Bstr name(dir_.file("surface.tin"));
    VARIANT_BOOL ok = 0;
    tin->Open(name.get(), nullptr, &ok);
    EXPECT_EQ(ok, 1) << contents;
    return tin;
  }

  TempDir dir_;
  // This initializer runs before the constructor body, so creating the conversion cannot depend on
  // the two libraries registered there.
  ComPtr<IgvConversion> conversion_ = make<IgvConversion>("Gvanalysis.gvConversion");
};

// A 3 x 3 grid of cell size 1 with its lower-left centre at (10, 20): the
// outer centres span x 10 ... 12 and y 20 ... 22; cell (c, r) holds 100 r + c.
constexpr Layout kDrapeGrid{3, 3, 10, 20};
// Rows run from the top, so row r has its centres at y = 22 - r. The point (12, 22) falls on
// column 2 of row 0 and reads 2, while (10, 20) falls on column 0 of row 2 and reads 200.
const std::vector<double> kDrapeCells{0, 1, 2, 100, 101, 102, 200, 201, 202};

// The limit is the outer cell centres, not the outer cell edges. With cell size 1 the right-most
// cells reach x = 12.5, yet a point at 12.001 is already refused. Each refusal case goes over one
// side by a single point, so one stray point is enough to refuse the whole shapefile.
TEST_F(ConversionsTest, ShapeToShapeZTakesShapefilesTouchingTheOuterCentresOnly) {
  auto g = grid(gvFloat, kDrapeGrid, kDrapeCells);
  const struct Case {
    const char* what;
    std::vector<XY> points;
    long code;
  } cases[] = {
      {"touching every outer centre", {{10, 20}, {11, 21}, {12, 22}}, 0},
      {"beyond the right-most centre", {{10, 20}, {12.001, 22}}, 1003},
      {"beyond the left-most centre", {{9.999, 21}, {12, 21}}, 1003},
      {"beyond the top centre", {{11, 20}, {11, 22.5}}, 1003},
      {"beyond the bottom centre", {{11, 19.75}, {11, 22}}, 1003},
  };
  RecordingCallback global;
  conversion_->put_GlobalCallback(&global);
  for (const Case& c : cases) {
    auto input = shapefile(gvSHP_POLYLINE, {c.points});
    RecordingCallback cBack;
    // The same callback serves all cases, so it is emptied here to leave only the codes of the
    // call that follows.
    global.events.clear();
    ComPtr<IgvShapefile> out;
    conversion_->ShapeToShapeZ(input.get(), g.get(), &cBack, out.put());
    EXPECT_EQ(lastError(conversion_.get()), c.code) << c.what;
    EXPECT_EQ(static_cast<bool>(out), c.code == 0) << c.what;
    // The member reports to its GlobalCallback alone.
    EXPECT_TRUE(cBack.events.empty()) << c.what;
    EXPECT_EQ(global.errorCodes(), c.code ? std::vector<long>{c.code} : std::vector<long>{}) << c.what;
  }
  // conversion_ is a member and outlives the callback on this stack, so the callback is detached
  // before the test ends.
  conversion_->put_GlobalCallback(nullptr);
  auto input = shapefile(gvSHP_POLYLINE, {{{10, 20}, {11, 21}, {12, 22}}});
  auto out = ComPtr<IgvShapefile>();
  conversion_->ShapeToShapeZ(input.get(), g.get(), nullptr, out.put());
  ASSERT_TRUE(out);
  auto points = pointsOf(shapeAt(out.get(), 0).get());
  ASSERT_EQ(points.size(), 3u);
  EXPECT_EQ(points[0][2], 200);  // (10, 20): column 0 of the bottom row
  EXPECT_EQ(points[1][2], 101);
  EXPECT_EQ(points[2][2], 2);

  // out still holds the result of the call before, so the check that follows also shows that a
  // refused call does not leave an old shapefile in it.
  conversion_->ShapeToShapeZ(nullptr, g.get(), nullptr, out.put());
  EXPECT_FALSE(out);
  EXPECT_EQ(lastError(conversion_.get()), 2);
  conversion_->ShapeToShapeZ(input.get(), nullptr, nullptr, out.put());
  EXPECT_EQ(lastError(conversion_.get()), 2);
  // A grid object that was created but never given any cells is told apart from a null pointer:
  // 404 here, 2 above.
  auto empty = make<IgvGrid>("Gvraster.gvGrid");
  conversion_->ShapeToShapeZ(input.get(), empty.get(), nullptr, out.put());
  EXPECT_FALSE(out);
  EXPECT_EQ(lastError(conversion_.get()), 404);
}

TEST_F(ConversionsTest, ShapeToShapeZCopiesFieldsAndAttributesAndSharesTheShapes) {
  auto g = grid(gvDouble, kDrapeGrid, kDrapeCells);
  auto input = shapefile(gvSHP_POLYGON, {{{10, 20}, {10, 22}, {12, 22}, {10, 20}}, {{11, 21}, {12, 20}, {11, 21}}});
  ComPtr<IgvShapefile> out;
  conversion_->ShapeToShapeZ(input.get(), g.get(), nullptr, out.put());
  ASSERT_TRUE(out);
  gvShpfileType type = gvSHP_NULLSHAPE;
  out->get_ShapefileType(&type);
  EXPECT_EQ(type, gvSHP_POLYGON);  // not made a Z type
  VARIANT_BOOL editing = 0;
  out->get_EditingShapes(&editing);
  EXPECT_EQ(editing, 1);
  LONG fields = 0, shapes = 0;
  out->get_NumFields(&fields);
  out->get_NumShapes(&shapes);
  ASSERT_EQ(fields, 2);
  ASSERT_EQ(shapes, 2);
  for (LONG s = 0; s < 2; ++s) {
    EXPECT_EQ(cellText(out.get(), 0, s), "s" + std::to_string(s));
    EXPECT_EQ(cellText(out.get(), 1, s), std::to_string(10 * s));
  }
  // Heights by hand: (11, 21) is column 1 of row 1, so 101, and (12, 20) is column 2 of row 2, so
  // 202.
  const std::vector<std::array<double, 3>> second{{11, 21, 101}, {12, 20, 202}, {11, 21, 101}};
  EXPECT_EQ(pointsOf(shapeAt(out.get(), 1).get()), second);
  // The input holds its shapes in memory: they are the output's, Z included.
  EXPECT_EQ(shapeAt(out.get(), 1).get(), shapeAt(input.get(), 1).get());
  // Because the shapes are shared, draping changes the input too: its points now have the heights
  // although the caller passed it as a source.
  EXPECT_EQ(pointsOf(shapeAt(input.get(), 1).get()), second);

  // Read from disk, each shape is a new object: the file's shapes keep Z 0.
  Bstr path(dir_.file("flat.shp"));
  VARIANT_BOOL ok = 0;
  // The shapes in memory have heights by now, but polygon records in a shapefile store x and y
  // alone, so the heights do not reach the disk.
  input->SaveAs(path.get(), nullptr, &ok);
  ASSERT_EQ(ok, 1);
  auto onDisk = make<IgvShapefile>("Gvfeature.gvShapefile");
  onDisk->Open(path.get(), nullptr, &ok);
  ASSERT_EQ(ok, 1);
  auto fresh = make<IgvShapefile>("Gvfeature.gvShapefile");
  fresh->Open(path.get(), nullptr, &ok);
  auto g2 = grid(gvDouble, kDrapeGrid, kDrapeCells);
  // Cell (1, 1) differs from the first grid, 55 instead of 101, so a 55 in the output can only
  // come from this second run and not from heights kept from the first.
  g2->put_Value(1, 1, r8(55));
  conversion_->ShapeToShapeZ(onDisk.get(), g2.get(), nullptr, out.put());
  ASSERT_TRUE(out);
  EXPECT_EQ(pointsOf(shapeAt(out.get(), 1).get())[0][2], 55);
  // fresh is a second reader of the same file, so it shows that draping onDisk wrote nothing back.
  EXPECT_EQ(pointsOf(shapeAt(fresh.get(), 1).get())[0][2], 0);
}

// Vertices 0 (0, 0), 1 (2, 0), 2 (2, 2), 3 (0, 2); triangles counter-clockwise.
const char* const kSquareSurface =
    "GVTIN 1\n"
    "# a square of two triangles\n"
    "VERTICES 4\n"
    "0 0 1\n2 0 2\n2 2 3\n0 2 4.5\n"
    "TRIANGLES 2\n"
    "0 1 2\n"
    "0 2 3 1\n";

// Polygon types give one shape per triangle and point types one per vertex, and the "Tin" field
// holds the index of that triangle or vertex. The square has two triangles and four vertices, so
// the shape count alone tells the two paths apart.
TEST_F(ConversionsTest, TinToShapefileRingsRunACBAAndPointsCarryTheirIndex) {
  auto tin = tinFrom(kSquareSurface);
  auto generic = make<IgvGeneric>("Gvanalysis.gvGeneric");
  for (gvShpfileType type : {gvSHP_POLYGON, gvSHP_POLYGONZ}) {
    RecordingCallback progress;
    ComPtr<IgvShapefile> out;
    conversion_->TinToShapefile(tin.get(), type, &progress, out.put());
    ASSERT_TRUE(out);
    gvShpfileType made = gvSHP_NULLSHAPE;
    out->get_ShapefileType(&made);
    EXPECT_EQ(made, type);
    LONG shapes = 0;
    out->get_NumShapes(&shapes);
    ASSERT_EQ(shapes, 2);
    auto first = shapeAt(out.get(), 0);
    // Triangle (0, 1, 2) becomes the ring 0, 2, 1, 0: clockwise, an outer ring.
    const std::vector<std::array<double, 3>> ring{{0, 0, 1}, {2, 2, 3}, {2, 0, 2}, {0, 0, 1}};
    EXPECT_EQ(pointsOf(first.get()), ring);
    LONG parts = 0, start = -1;
    first->get_NumParts(&parts);
    first->get_Part(0, &start);
    EXPECT_EQ(parts, 1);
    EXPECT_EQ(start, 0);
    double area = 0;
    generic->get_Area(first.get(), &area);
    // Half of the 2 x 2 square. The area comes out positive for this clockwise ring.
    EXPECT_DOUBLE_EQ(area, 2);
    ComPtr<IgvField> field;
    out->get_Field(0, field.put());
    BSTR name = nullptr;
    field->get_Name(&name);
    EXPECT_EQ(gv::platform::bstrToUtf8(name), "Tin");
    SysFreeString(name);
    EXPECT_EQ(cellText(out.get(), 0, 0), "0");
    EXPECT_EQ(cellText(out.get(), 0, 1), "1");
    // With two triangles the one report is 50: no closing 100 is sent, unlike CreateNew of the
    // surface, which ends with 100.
    EXPECT_EQ(progress.percents(), std::vector<long>{50});
    EXPECT_EQ(progress.events.back().message, "TinToShapefile");
  }
  for (gvShpfileType type : {gvSHP_POINT, gvSHP_POINTZ}) {
    ComPtr<IgvShapefile> out;
    conversion_->TinToShapefile(tin.get(), type, nullptr, out.put());
    ASSERT_TRUE(out);
    LONG shapes = 0;
    out->get_NumShapes(&shapes);
    ASSERT_EQ(shapes, 4);
    const std::vector<std::array<double, 3>> last{{0, 2, 4.5}};
    // The loop covers the plain point type as well, so the height 4.5 of vertex 3 is kept in
    // memory there too.
    EXPECT_EQ(pointsOf(shapeAt(out.get(), 3).get()), last);
    EXPECT_EQ(cellText(out.get(), 0, 3), "3");
  }
}

TEST_F(ConversionsTest, TinToShapefileOfOtherTypesAndWithoutASurface) {
  auto tin = tinFrom(kSquareSurface);
  for (gvShpfileType type : {gvSHP_POLYLINE, gvSHP_MULTIPOINT, gvSHP_NULLSHAPE}) {
    ComPtr<IgvShapefile> out;
    conversion_->TinToShapefile(tin.get(), type, nullptr, out.put());
    ASSERT_TRUE(out) << type;  // returned as created: closed and empty
    EXPECT_EQ(lastError(conversion_.get()), 0);
    LONG shapes = -1;
    // The start values -1 here and 1 for editing differ from what is expected, so a getter that
    // wrote nothing would fail the test.
    out->get_NumShapes(&shapes);
    EXPECT_EQ(shapes, 0);
    VARIANT_BOOL editing = 1;
    out->get_EditingShapes(&editing);
    EXPECT_EQ(editing, 0);
  }
  RecordingCallback cBack, global;
  conversion_->put_GlobalCallback(&global);
  ComPtr<IgvShapefile> out;
  conversion_->TinToShapefile(nullptr, gvSHP_POLYGON, &cBack, out.put());
  EXPECT_FALSE(out);
  // As with ShapeToShapeZ, the refusal goes to the conversion's GlobalCallback and not to the
  // callback passed with the call.
  EXPECT_EQ(global.errorCodes(), std::vector<long>{2});
  EXPECT_TRUE(cBack.events.empty());
  conversion_->put_GlobalCallback(nullptr);
}

TEST_F(ConversionsTest, TinToShapefileWidensTheIndexFieldForLargeSurfaces) {
  // 100001 vertices: the last index has six digits.
  std::string text = "GVTIN 1\nVERTICES 100001\n";
  // All vertices may lie on one spot and there are no triangles, because the point conversion asks
  // for nothing but the vertices.
  for (int i = 0; i < 100001; ++i) text += "0 0 0\n";
  text += "TRIANGLES 0\n";
  auto tin = tinFrom(text);
  ComPtr<IgvShapefile> out;
  conversion_->TinToShapefile(tin.get(), gvSHP_POINT, nullptr, out.put());
  ASSERT_TRUE(out);
  ComPtr<IgvField> field;
  out->get_Field(0, field.put());
  LONG width = 0;
  field->get_Width(&width);
  // The indices run from 0 to 100000. Up to 99999 five digits would do; the last one needs the
  // sixth, and the cell check below shows that it is not cut off.
  EXPECT_EQ(width, 6);
  EXPECT_EQ(cellText(out.get(), 0, 100000), "100000");
}

TEST_F(ConversionsTest, TinSurfaceOpenSaveSelectAndRefusals) {
  auto tin = tinFrom(kSquareSurface);
  LONG n = 0;
  tin->get_NumVertices(&n);
  EXPECT_EQ(n, 4);
  tin->get_NumTriangles(&n);
  EXPECT_EQ(n, 2);
  LONG a = -1, b = -1, c = -1;
  tin->Triangle(1, &a, &b, &c);
  // The line "0 2 3 1" gives the corners 0, 2, 3. Its fourth number is the flag that
  // get_IsNDTriangle returns, and a line without one, as for triangle 0, reads as 0.
  EXPECT_EQ((std::array<LONG, 3>{a, b, c}), (std::array<LONG, 3>{0, 2, 3}));
  VARIANT_BOOL flag = 0;
  tin->get_IsNDTriangle(1, &flag);
  EXPECT_EQ(flag, 1);
  tin->get_IsNDTriangle(0, &flag);
  EXPECT_EQ(flag, 0);
  double x = 0, y = 0, z = 0;
  tin->Max(&x, &y, &z);
  // Each axis has its own extreme, so the result need not be a vertex: x and y come from vertex 2,
  // z from vertex 3.
  EXPECT_EQ((std::array<double, 3>{x, y, z}), (std::array<double, 3>{2, 2, 4.5}));
  tin->Min(&x, &y, &z);
  EXPECT_EQ((std::array<double, 3>{x, y, z}), (std::array<double, 3>{0, 0, 1}));
  // Select: the plane of the triangle holding the point, edges included.
  const struct Probe {
    double x, y;
    bool found;
    LONG triangle;
    double z;
  } probes[] = {{1.5, 0.5, true, 0, 2}, {2, 1, true, 0, 2.5}, {0.5, 1.5, true, 1, 3.25}, {3, 1, false, -1, 0}};
  // Triangle 0 lies in the plane z = 1 + x/2 + y/2, so (1.5, 0.5) gives 2 and (2, 1), on its edge,
  // gives 2.5. Triangle 1 lies in z = 1 - 0.75x + 1.75y, so (0.5, 1.5) gives 3.25.
  for (const Probe& p : probes) {
    // None of these start values is an expected answer, so a miss must write its results as well:
    // triangle -1, height 0 and found 0.
    LONG t = 99;
    double height = -1;
    VARIANT_BOOL found = 7;
    tin->Select(p.x, p.y, &t, &height, &found);
    EXPECT_EQ(found, p.found ? 1 : 0) << p.x << "," << p.y;
    EXPECT_EQ(t, p.triangle) << p.x << "," << p.y;
    EXPECT_DOUBLE_EQ(height, p.z) << p.x << "," << p.y;
  }
  // Valid triangles are 0 and 1, so 2 is the first index past the end.
  tin->Triangle(2, &a, &b, &c);
  EXPECT_EQ(lastError(tin.get()), 1);
  tin->Vertex(-1, &x, &y, &z);
  EXPECT_EQ(lastError(tin.get()), 1);

  // Saved and read back exactly; a file that is no surface leaves it as it was.
  tin->Vertex(0, &x, &y, &z);
  Bstr saved(dir_.file("again.tin"));
  VARIANT_BOOL ok = 0;
  tin->Save(saved.get(), nullptr, &ok);
  ASSERT_EQ(ok, 1);
  auto again = make<IgvTin>("Gvanalysis.gvTin");
  again->Open(saved.get(), nullptr, &ok);
  ASSERT_EQ(ok, 1);
  double x2 = 0, y2 = 0, z2 = 0;
  again->Vertex(3, &x2, &y2, &z2);
  EXPECT_EQ(z2, 4.5);
  BSTR name = nullptr;
  again->get_Filename(&name);
  EXPECT_EQ(gv::platform::bstrToUtf8(name), dir_.file("again.tin"));
  SysFreeString(name);
  // The single vertex has index 0, so the triangle's corner 1 does not exist and the file is
  // refused with 15. A file that is not there gives 12.
  writeFile(dir_.file("bad.tin"), "GVTIN 1\nVERTICES 1\n0 0 0\nTRIANGLES 1\n0 0 1\n");
  Bstr bad(dir_.file("bad.tin")), missing(dir_.file("missing.tin"));
  again->Open(bad.get(), nullptr, &ok);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(lastError(again.get()), 15);
  again->Open(missing.get(), nullptr, &ok);
  EXPECT_EQ(lastError(again.get()), 12);
  // Two failed opens came before this, and the surface read from again.tin still answers.
  again->get_NumTriangles(&n);
  EXPECT_EQ(n, 2);
  again->Close(&ok);
  again->get_NumVertices(&n);
  EXPECT_EQ(n, 0);
}

TEST_F(ConversionsTest, TinFromAGridPassesThroughEveryCellWithData) {
  // Rows from the top; the no-data corner leaves one triangle in its square.
  auto g = grid(gvFloat, {3, 2, 100, 200, 10, 5}, {1, 2, -9999, 4, 5, 6});
  auto tin = make<IgvTin>("Gvanalysis.gvTin");
  RecordingCallback progress;
  VARIANT_BOOL ok = 0;
  tin->CreateNew(g.get(), 0.5, &progress, &ok);
  ASSERT_EQ(ok, 1);
  LONG vertices = 0, triangles = 0;
  tin->get_NumVertices(&vertices);
  tin->get_NumTriangles(&triangles);
  // Six cells less the one without data.
  EXPECT_EQ(vertices, 5);
  // The left square has four corners with data and gives two triangles. The right one lacks its
  // top right corner, which leaves one triangle through the cells 2, 5 and 6.
  EXPECT_EQ(triangles, 3);
  EXPECT_EQ(progress.percents(), (std::vector<long>{50, 100}));
  auto generic = make<IgvGeneric>("Gvanalysis.gvGeneric");
  ComPtr<IgvShapefile> rings;
  conversion_->TinToShapefile(tin.get(), gvSHP_POLYGON, nullptr, rings.put());
  ASSERT_TRUE(rings);
  for (LONG t = 0; t < triangles; ++t) {
    double area = 0;
    generic->get_Area(shapeAt(rings.get(), t).get(), &area);
    EXPECT_DOUBLE_EQ(area, 25) << t;  // half a 10 x 5 square, every ring clockwise
  }
  for (LONG c = 0; c < 3; ++c)
    for (LONG r = 0; r < 2; ++r) {
      double x = 0, y = 0, z = 0;
      g->CellToProj(c, r, &x, &y);
      LONG t = -1;
      VARIANT_BOOL found = 0;
      tin->Select(x, y, &t, &z, &found);
      // The cell without data is no vertex, so no height is expected at its centre. The other
      // centres are vertices of the surface, and Select must give back exactly the cell's value
      // there.
      if (cell(g.get(), c, r) == -9999) continue;
      EXPECT_EQ(found, 1) << c << "," << r;
      EXPECT_EQ(z, cell(g.get(), c, r)) << c << "," << r;
    }
  tin->CreateNew(g.get(), -1, nullptr, &ok);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(lastError(tin.get()), 9);
  tin->CreateNew(nullptr, 0, nullptr, &ok);
  EXPECT_EQ(lastError(tin.get()), 2);
}

TEST_F(ConversionsTest, BitmapToPictureOwnsTheBitmap) {
  // Counted before the bitmap exists, so that the later checks measure the bitmap itself.
  const long before = gv::platform::liveGdiObjects();
  const std::uint32_t bits[6] = {};
  HBITMAP bitmap = CreateBitmap(3, 2, 1, 32, bits);
  ASSERT_NE(bitmap, 0);
  {
    // The inner scope ends the life of picture and face together. Both hold a reference, and the
    // bitmap goes only with the last one.
    ComPtr<IPictureDisp> picture;
    conversion_->hBitmapToPicture(bitmap, picture.put());
    ASSERT_TRUE(picture);
    auto face = picture.as<IPicture>();
    ASSERT_TRUE(face);
    SHORT type = 0;
    OLE_HANDLE handle = 0;
    face->get_Type(&type);
    face->get_Handle(&handle);
    EXPECT_EQ(type, PICTYPE_BITMAP);
    EXPECT_EQ(static_cast<HBITMAP>(handle), bitmap);
    // One object more than before, and the handle is the one passed in: the picture took over the
    // bitmap instead of copying it. The test therefore never deletes the bitmap itself.
    EXPECT_EQ(gv::platform::liveGdiObjects(), before + 1);
  }
  EXPECT_EQ(gv::platform::liveGdiObjects(), before);  // released with the picture
  // Nothing is checked beforehand: a handle of no bitmap still gives a picture.
  ComPtr<IPictureDisp> none;
  conversion_->hBitmapToPicture(0, none.put());
  EXPECT_TRUE(none);
  EXPECT_EQ(lastError(conversion_.get()), 0);
}

}  // namespace
}  // namespace gv::test
