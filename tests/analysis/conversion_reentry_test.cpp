// GridToGrid, GridToImage, GridToShapefile, ShapeToShapeZ, TinToShapefile and hBitmapToPicture of gvConversion with
// callbacks that call back into the conversion and into the objects it
// reads while it runs (these tests run under AddressSanitizer in CI), and
// through Invoke with arguments a script may get wrong.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "both_paths.h"
#include "callback_cases.h"
#include "grid_fixture.h"
#include "gv/platform/ole_picture.h"
#include "object_result_cases.h"
#include "stack_interface.h"

namespace gv::test {
namespace {

// A surface of a client's own making: vertices and triangles from lists.
// It lives on the caller's stack; only the members TinToShapefile uses
// answer.
class ListedTin final : public StackInterface<IgvTin> {
 public:
  struct Corner {
    double x, y, z;
  };
  struct Corners {
    LONG a, b, c;
  };
  ListedTin(std::vector<Corner> vertices, std::vector<Corners> triangles)
      : vertices_(std::move(vertices)), triangles_(std::move(triangles)) {}

  HRESULT STDMETHODCALLTYPE get_NumTriangles(LONG* n) override { return *n = static_cast<LONG>(triangles_.size()), S_OK; }
  HRESULT STDMETHODCALLTYPE get_NumVertices(LONG* n) override { return *n = static_cast<LONG>(vertices_.size()), S_OK; }
  HRESULT STDMETHODCALLTYPE Triangle(LONG t, LONG* a, LONG* b, LONG* c) override {
    const Corners& k = triangles_.at(static_cast<size_t>(t));
    *a = k.a, *b = k.b, *c = k.c;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Vertex(LONG v, DOUBLE* x, DOUBLE* y, DOUBLE* z) override {
    ++vertexCalls;
    // What a careless surface answers for a vertex it does not have.
    const Corner k = v >= 0 && static_cast<size_t>(v) < vertices_.size() ? vertices_[static_cast<size_t>(v)]
                                                                          : Corner{-1e300, 1e300, 0};
    *x = k.x, *y = k.y, *z = k.z;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Open(BSTR, IgvCallback*, VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CreateNew(IgvGrid*, DOUBLE, IgvCallback*, VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Save(BSTR, IgvCallback*, VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Close(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Select(DOUBLE, DOUBLE, LONG*, DOUBLE*, VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_LastErrorCode(LONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ErrorMsg(LONG, BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_CdlgFilter(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_GlobalCallback(IgvCallback**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_GlobalCallback(IgvCallback*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Key(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Key(BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Max(DOUBLE*, DOUBLE*, DOUBLE*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Min(DOUBLE*, DOUBLE*, DOUBLE*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Filename(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_IsNDTriangle(LONG, VARIANT_BOOL*) override { return E_NOTIMPL; }

  int vertexCalls = 0;

 private:
  std::vector<Corner> vertices_;
  std::vector<Corners> triangles_;
};

// A strip of 2 x columns vertices and 2 (columns - 1) triangles.
std::string stripSurface(int columns) {
  std::string text = "GVTIN 1\nVERTICES " + std::to_string(2 * columns) + "\n";
  for (int row = 0; row < 2; ++row)
    for (int c = 0; c < columns; ++c) text += std::to_string(c) + " " + std::to_string(row) + " 1\n";
  text += "TRIANGLES " + std::to_string(2 * (columns - 1)) + "\n";
  for (int c = 0; c + 1 < columns; ++c) {
    const std::string a = std::to_string(c), b = std::to_string(c + 1), d = std::to_string(columns + c + 1),
                      e = std::to_string(columns + c);
    text += a + " " + b + " " + d + "\n" + a + " " + d + " " + e + "\n";
  }
  return text;
}

class ConversionReentryTest : public GridTest {
 protected:
  ConversionReentryTest() {
    EXPECT_EQ(ScopedRegistry::registerLibrary(GV_FEATURE_LIBRARY), S_OK);
    EXPECT_EQ(ScopedRegistry::registerLibrary(GV_TABLE_LIBRARY), S_OK);
    writeFile(big_, stripSurface(100));   // 200 vertices, 198 triangles
    writeFile(small_, stripSurface(4));   // 8 vertices, 6 triangles
  }
  ComPtr<IgvTin> tin(const std::string& path) {
    auto t = make<IgvTin>("Gvanalysis.gvTin");
    VARIANT_BOOL ok = 0;
    t->Open(Bstr(path).get(), nullptr, &ok);
    EXPECT_EQ(ok, 1) << path;
    return t;
  }
  static LONG shapes(IgvShapefile* f) {
    LONG n = -1;
    f->get_NumShapes(&n);
    return n;
  }
  // A point shapefile on disk, one point per (x, y), not in edit mode.
  ComPtr<IgvShapefile> pointsOnDisk(const std::string& path, const std::vector<std::pair<double, double>>& xy) {
    auto file = make<IgvShapefile>("Gvfeature.gvShapefile");
    VARIANT_BOOL ok = 0;
    file->CreateNew(Bstr(u"").get(), gvSHP_POINT, &ok);
    for (LONG s = 0; s < static_cast<LONG>(xy.size()); ++s) {
      auto shape = make<IgvShape>("Gvfeature.gvShape");
      shape->Create(gvSHP_POINT, &ok);
      auto p = make<IgvPoint>("Gvfeature.gvPoint");
      p->put_X(xy[static_cast<size_t>(s)].first);
      p->put_Y(xy[static_cast<size_t>(s)].second);
      LONG at = 0;
      shape->InsertPoint(p.get(), &at, &ok);
      at = s;
      file->EditInsertShape(shape.get(), &at, &ok);
    }
    file->SaveAs(Bstr(path).get(), nullptr, &ok);
    EXPECT_EQ(ok, 1);
    file->Close(&ok);
    auto opened = make<IgvShapefile>("Gvfeature.gvShapefile");
    opened->Open(Bstr(path).get(), nullptr, &ok);
    EXPECT_EQ(ok, 1);
    return opened;
  }

  TempDir dir_;
  const std::string big_ = dir_.file("big.tin"), small_ = dir_.file("small.tin");
  ComPtr<IgvConversion> conversion_ = make<IgvConversion>("Gvanalysis.gvConversion");
};

// GridToGrid once through the row companions and once cell by cell.
class GridToGridReentryTest : public ConversionReentryTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    if (GetParam()) setenv("GV_CELL_BY_CELL", "1", 1);
  }
  void TearDown() override { unsetenv("GV_CELL_BY_CELL"); }
};

// A callback of TinToShapefile that closes or replaces the surface stops it
// with 5 (the rest would come from another surface, or be zeros); one that
// asks codes, starts other conversions, or reopens the same surface lets it
// end with every shape.
TEST_F(ConversionReentryTest, CallbacksDuringTinToShapefile) {
  int innerFiles = 0;
  ComPtr<IgvTin> t;
  const std::vector<CallbackCase<IgvConversion>> cases = {
      {"surface closed", [&](IgvConversion*) { VARIANT_BOOL ok; t->Close(&ok); }, false},
      {"another surface opened",
       [&](IgvConversion*) {
         VARIANT_BOOL ok;
         t->Open(Bstr(small_).get(), nullptr, &ok);
       },
       false},
      {"the same surface opened again",
       [&](IgvConversion*) {
         VARIANT_BOOL ok;
         t->Open(Bstr(big_).get(), nullptr, &ok);
       },
       true},
      {"codes asked, another conversion of the surface run",
       [&](IgvConversion* c) {
         EXPECT_EQ(lastError(c), 0);
         EXPECT_EQ(lastError(t.get()), 0);
         ComPtr<IgvShapefile> inner;
         c->TinToShapefile(t.get(), gvSHP_POINT, nullptr, inner.put());
         ASSERT_TRUE(inner);
         EXPECT_EQ(shapes(inner.get()), 200);
       },
       true},
      {"a picture made and a shapefile draped",
       [&](IgvConversion* c) {
         const std::uint32_t bits[4] = {};
         ComPtr<IPictureDisp> picture;
         c->hBitmapToPicture(CreateBitmap(2, 2, 1, 32, bits), picture.put());
         EXPECT_TRUE(picture);
         auto g = grid(gvFloat, {3, 3}, std::vector<double>(9, 2.0));
         auto points = pointsOnDisk(dir_.file("inner" + std::to_string(++innerFiles) + ".shp"), {{1, 1}});
         ComPtr<IgvShapefile> draped;
         c->ShapeToShapeZ(points.get(), g.get(), nullptr, draped.put());
         EXPECT_TRUE(draped);
       },
       true},
      {"the conversion's last reference released", [](IgvConversion* c) { c->Release(); }, true, true},
  };
  for (gvShpfileType type : {gvSHP_POLYGONZ, gvSHP_POINT}) {
    SCOPED_TRACE(type == gvSHP_POINT ? "points" : "rings");
    const LONG count = type == gvSHP_POINT ? 200 : 198;
    expectCallbackCases<IgvConversion>("Gvanalysis.gvConversion", "TinToShapefile", 40, cases,
                                       [&](IgvConversion* c, IgvCallback* callback) {
                                         t = tin(big_);
                                         ComPtr<IgvShapefile> out;
                                         c->TinToShapefile(t.get(), type, callback, out.put());
                                         if (out) {
                                           EXPECT_EQ(shapes(out.get()), count);
                                         }
                                         return static_cast<bool>(out);
                                       });
  }
}

// A callback of GridToGrid that closes the grid being copied, or makes
// another in it, stops the copy with 5 (the rest would be zeros or the
// other grid's cells); one that copies again on the same conversion or
// releases it lets the copy end whole. By rows and cell by cell.
TEST_P(GridToGridReentryTest, CallbacksDuringGridToGrid) {
  ComPtr<IgvGrid> g;
  expectCallbackCases<IgvConversion>(
      "Gvanalysis.gvConversion", "Grid2Grid", 30,
      gridChanged<IgvConversion>(g, false, {
          {"copied again inside",
           [&](IgvConversion* c) {
             ComPtr<IgvGrid> inner;
             c->GridToGrid(g.get(), gvDouble, nullptr, inner.put());
             ASSERT_TRUE(inner);
             EXPECT_EQ(cell(inner.get(), 59, 39), 2.5);
           },
           true},
          {"the conversion's last reference released", [](IgvConversion* c) { c->Release(); }, true, true},
      }),
      [&](IgvConversion* c, IgvCallback* callback) {
        g = grid(gvFloat, {60, 40}, std::vector<double>(2400, 2.5));
        ComPtr<IgvGrid> out;
        c->GridToGrid(g.get(), gvShort, callback, out.put());
        if (out) {
          EXPECT_EQ(cell(out.get(), 59, 39), 2);
        }
        return static_cast<bool>(out);
      });
}

// The same for GridToImage: the rest of the picture would be drawn from
// zeros or from the other grid.
TEST_P(GridToGridReentryTest, CallbacksDuringGridToImage) {
  ComPtr<IgvGrid> g;
  auto scheme = make<IgvColorInfo>("Gvanalysis.gvColorInfo");
  scheme->SetDefaults(0, 5, gvSummerMountains);
  const auto drawn = [](IgvImage* image) {
    LONG w = 0, h = 0;
    image->get_Width(&w);
    image->get_Height(&h);
    return std::pair{w, h};
  };
  expectCallbackCases<IgvConversion>(
      "Gvanalysis.gvConversion", "GridToImage", 30,
      gridChanged<IgvConversion>(g, false, {
          {"drawn again inside",
           [&](IgvConversion* c) {
             ComPtr<IgvImage> inner;
             c->GridToImage(g.get(), scheme.get(), nullptr, inner.put());
             ASSERT_TRUE(inner);
             EXPECT_EQ(drawn(inner.get()), (std::pair<LONG, LONG>{60, 40}));
           },
           true},
          {"the conversion's last reference released", [](IgvConversion* c) { c->Release(); }, true, true},
      }),
      [&](IgvConversion* c, IgvCallback* callback) {
        g = grid(gvFloat, {60, 40}, std::vector<double>(2400, 2.5));
        ComPtr<IgvImage> out;
        c->GridToImage(g.get(), scheme.get(), callback, out.put());
        if (out) {
          EXPECT_EQ(drawn(out.get()), (std::pair<LONG, LONG>{60, 40}));
        }
        return static_cast<bool>(out);
      });
}

// GridToShapefile takes the class grid's cells before its first report, so
// a callback that closes or remakes the grid leaves the polygons whole.
TEST_P(GridToGridReentryTest, CallbacksDuringGridToShapefileKeepTheClassesRead) {
  ComPtr<IgvGrid> g;
  expectCallbackCases<IgvConversion>(
      "Gvanalysis.gvConversion", "Polygon Creation: Creating Polygons", 30,
      gridChanged<IgvConversion>(g, true),
      [&](IgvConversion* c, IgvCallback* callback) {
        std::vector<double> classes(2400, 1);
        for (size_t i = 0; i < classes.size(); ++i)
          if (i % 60 >= 25) classes[i] = 2;
        g = grid(gvShort, {60, 40}, classes);
        ComPtr<IgvShapefile> out;
        c->GridToShapefile(g.get(), nullptr, callback, out.put());
        if (out) {
          EXPECT_EQ(shapes(out.get()), 2);
        }
        return static_cast<bool>(out);
      });
}

// Its connection grid is read while it works: a callback that closes or
// remakes it stops the run with 5 (the junctions would be decided from
// zeros or another grid's cells); one that writes a class cell lets it end
// with the polygons of an undisturbed run.
TEST_P(GridToGridReentryTest, CallbacksDuringGridToShapefileWatchTheConnectionGrid) {
  std::vector<double> chequer(2400);
  for (size_t i = 0; i < chequer.size(); ++i) chequer[i] = (i % 60 + i / 60) % 2 ? 1 : 2;
  ComPtr<IgvGrid> classes, links;
  const auto polygonize = [&](IgvConversion* c, IgvCallback* callback) {
    classes = grid(gvShort, {60, 40}, chequer);
    links = grid(gvShort, {60, 40}, std::vector<double>(2400, 1));  // every cell drains east
    ComPtr<IgvShapefile> out;
    c->GridToShapefile(classes.get(), links.get(), callback, out.put());
    return out;
  };
  const LONG whole = shapes(polygonize(conversion_.get(), nullptr).get());
  ASSERT_GT(whole, 0);
  for (const char* phase : {"Marking Borders", "Creating Polygons"}) {
    SCOPED_TRACE(phase);
    expectCallbackCases<IgvConversion>(
        "Gvanalysis.gvConversion", std::string("Polygon Creation: ") + phase, 30,
        gridChanged<IgvConversion>(
            links, false, {{"a class cell written", [&](IgvConversion*) { classes->put_Value(0, 0, r8(1)); }, true}}),
        [&](IgvConversion* c, IgvCallback* callback) {
          ComPtr<IgvShapefile> out = polygonize(c, callback);
          if (out) {
            EXPECT_EQ(shapes(out.get()), whole);
          }
          return static_cast<bool>(out);
        });
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, GridToGridReentryTest, ::testing::Bool(), pathName);

// A surface from outside whose triangle names a vertex it does not have:
// the ring cannot be made, so the conversion fails with 1 rather than
// hand back a shape at whatever the surface answered.
TEST_F(ConversionReentryTest, ATriangleNamingAMissingVertexFailsTinToShapefile) {
  const struct Case {
    const char* what;
    ListedTin::Corners corners;
    bool refused;
  } cases[] = {
      {"every corner there", {0, 1, 2}, false},
      {"a corner beyond the list", {0, 1, 3}, true},
      {"a negative corner", {-1, 1, 2}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ListedTin surface({{0, 0, 1}, {1, 0, 2}, {0, 1, 3}}, {{0, 1, 2}, c.corners});
    RecordingCallback callback;
    ComPtr<IgvShapefile> out;
    conversion_->TinToShapefile(&surface, gvSHP_POLYGON, &callback, out.put());
    EXPECT_EQ(static_cast<bool>(out), !c.refused);
    EXPECT_EQ(callback.errorCodes(), c.refused ? std::vector<long>{1} : std::vector<long>{});
    if (!c.refused) {
      EXPECT_EQ(shapes(out.get()), 2);
    }
  }
}

// ShapeToShapeZ has no progress: the callbacks that can run while it works
// are the error reports of the objects it reads. A shapefile whose third
// record is damaged reports to its GlobalCallback, which closes the grid and
// the shapefile, asks the codes and drapes another shapefile on the same
// conversion: the outer call still fails with a code, the inner one works.
TEST_F(ConversionReentryTest, CallbacksDuringShapeToShapeZ) {
  const std::string path = dir_.file("points.shp");
  auto g = grid(gvFloat, {3, 3, 10, 20}, {0, 1, 2, 100, 101, 102, 200, 201, 202});
  { auto made = pointsOnDisk(path, {{10, 20}, {11, 21}, {12, 22}, {10, 22}}); }
  // Record 2's shape type becomes 5 (polygon) in this point file: 100 bytes
  // of header, then 28 bytes a record, the type 8 bytes in.
  {
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const std::int32_t polygon = 5;
    ASSERT_EQ(::pwrite(fd, &polygon, 4, 100 + 2 * 28 + 8), 4);
    ::close(fd);
  }
  auto input = make<IgvShapefile>("Gvfeature.gvShapefile");
  VARIANT_BOOL ok = 0;
  input->Open(Bstr(path).get(), nullptr, &ok);
  ASSERT_EQ(ok, 1);
  ComPtr<IgvShapefile> innerResult;
  RecordingCallback watcher;
  bool ran = false;
  watcher.onEachError = [&](const RecordingCallback::Event&) {
    if (ran) return;
    ran = true;
    VARIANT_BOOL closed = 0;
    g->Close(&closed);
    input->Close(&closed);
    EXPECT_EQ(lastError(conversion_.get()), 0);
    auto otherGrid = grid(gvFloat, {3, 3}, std::vector<double>(9, 7.0));
    auto otherPoints = pointsOnDisk(dir_.file("other.shp"), {{1, 1}, {2, 0}});
    conversion_->ShapeToShapeZ(otherPoints.get(), otherGrid.get(), nullptr, innerResult.put());
  };
  input->put_GlobalCallback(&watcher);
  ComPtr<IgvShapefile> out;
  conversion_->ShapeToShapeZ(input.get(), g.get(), nullptr, out.put());
  EXPECT_TRUE(ran);
  EXPECT_FALSE(out);
  EXPECT_EQ(lastError(conversion_.get()), 205);  // the damaged record's
  ASSERT_TRUE(innerResult);
  EXPECT_EQ(shapes(innerResult.get()), 2);
  ComPtr<IgvShape> first;
  innerResult->get_Shape(0, first.put());
  ComPtr<IgvPoint> point;
  first->get_Point(0, point.put());
  double z = 0;
  point->get_Z(&z);
  EXPECT_EQ(z, 7);
  input->put_GlobalCallback(nullptr);
}

// The conversion's own GlobalCallback, told of a refusal, drapes another
// shapefile on the same conversion and releases the conversion's last
// reference: the refusal stands, the inner call works.
TEST_F(ConversionReentryTest, TheGlobalCallbackOfARefusalMayUseTheConversion) {
  auto g = grid(gvFloat, {3, 3}, std::vector<double>(9, 4.0));
  auto beyond = pointsOnDisk(dir_.file("beyond.shp"), {{0, 0}, {5, 5}});
  auto inside = pointsOnDisk(dir_.file("inside.shp"), {{1, 1}});
  IgvConversion* conversion = make<IgvConversion>("Gvanalysis.gvConversion").detach();
  RecordingCallback global;
  ComPtr<IgvShapefile> inner;
  global.onEachError = [&](const RecordingCallback::Event& e) {
    if (e.number != 1003) return;
    conversion->ShapeToShapeZ(inside.get(), g.get(), nullptr, inner.put());
    conversion->put_GlobalCallback(nullptr);
    conversion->Release();
  };
  conversion->put_GlobalCallback(&global);
  ComPtr<IgvShapefile> out;
  conversion->ShapeToShapeZ(beyond.get(), g.get(), nullptr, out.put());
  EXPECT_FALSE(out);
  EXPECT_EQ(global.errorCodes(), std::vector<long>{1003});
  ASSERT_TRUE(inner);
  EXPECT_EQ(shapes(inner.get()), 1);
}

// The three members by name with arguments of the wrong kind: Invoke
// answers DISP_E_* before the member runs, or the member records its code.
TEST_F(ConversionReentryTest, TheMembersThroughInvokeWithArgumentsOfTheWrongKind) {
  std::vector<Bstr> keep;
  auto g = grid(gvFloat, {3, 3}, std::vector<double>(9, 4.0));
  auto points = pointsOnDisk(dir_.file("p.shp"), {{1, 1}, {2, 2}});
  auto t = tin(small_);
  RecordingCallback callback;
  const VARIANT empty = emptyValue(), null = nullValue();
  IDispatch* noObject = nullptr;
  IDispatch* gridFace = g.get();
  const VARIANT nullByRef = dispatchByRef(&noObject), gridByRef = dispatchByRef(&gridFace);
  LONG type = gvSHP_POINT;
  const LONG items[] = {1, 2};
  gv::platform::SafeArray numbers = gv::platform::SafeArray::fromValues<LONG>(items);
  const VARIANT array = arrayValue(numbers.get(), VT_I4);
  const long gdiBefore = gv::platform::liveGdiObjects();

  using C = ObjectResultCase;
  IgvConversion* c = conversion_.get();
  expectObjectResults(c, u"ShapeToShapeZ", {
      {"nothing", {}, DISP_E_PARAMNOTOPTIONAL, C::kRefused, 0},
      {"no grid", {dispatch(points.get())}, DISP_E_PARAMNOTOPTIONAL, C::kRefused, 0},
      {"an empty shapefile", {empty, dispatch(g.get())}, S_OK, C::kNull, 2},
      {"a null grid", {dispatch(points.get()), null}, S_OK, C::kNull, 2},
      {"a null shapefile pointer", {dispatch(nullptr), dispatch(g.get())}, S_OK, C::kNull, 2},
      {"a null grid by reference", {dispatch(points.get()), nullByRef}, S_OK, C::kNull, 2},
      {"a grid by reference", {dispatch(points.get()), gridByRef}, S_OK, C::kObject, 0},
      {"the arguments swapped", {dispatch(g.get()), dispatch(points.get())}, DISP_E_TYPEMISMATCH, C::kRefused, 0},
      {"a surface as grid", {dispatch(points.get()), dispatch(t.get())}, DISP_E_TYPEMISMATCH, C::kRefused, 0},
      {"a name as shapefile", {text("p.shp", keep), dispatch(g.get())}, DISP_E_TYPEMISMATCH, C::kRefused, 0},
      {"a grid as callback", {dispatch(points.get()), dispatch(g.get()), dispatch(g.get())}, DISP_E_TYPEMISMATCH,
       C::kRefused, 0},
      {"a callback", {dispatch(points.get()), dispatch(g.get()), dispatch(&callback)}, S_OK, C::kObject, 0},
  });
  expectObjectResults(c, u"TinToShapefile", {
      {"no type", {dispatch(t.get())}, DISP_E_PARAMNOTOPTIONAL, C::kRefused, 0},
      {"no surface", {empty, i4(gvSHP_POINT)}, S_OK, C::kNull, 2},
      {"a null surface", {null, i4(gvSHP_POINT)}, S_OK, C::kNull, 2},
      {"a null surface pointer", {dispatch(nullptr), i4(gvSHP_POLYGON)}, S_OK, C::kNull, 2},
      {"a grid as surface", {dispatch(g.get()), i4(gvSHP_POINT)}, DISP_E_TYPEMISMATCH, C::kRefused, 0},
      {"a type by name", {dispatch(t.get()), text("polygon", keep)}, DISP_E_TYPEMISMATCH, C::kRefused, 0},
      {"a type as text", {dispatch(t.get()), text("5", keep)}, S_OK, C::kObject, 0},
      {"a type by reference", {dispatch(t.get()), byRef(&type)}, S_OK, C::kObject, 0},
      {"a type beyond 32 bits", {dispatch(t.get()), r8(1e10)}, DISP_E_OVERFLOW, C::kRefused, 0},
      {"an unknown type", {dispatch(t.get()), i4(-77)}, S_OK, C::kObject, 0},
      {"an array as type", {dispatch(t.get()), array}, DISP_E_TYPEMISMATCH, C::kRefused, 0},
      {"a text as callback", {dispatch(t.get()), i4(gvSHP_POINT), text("cb", keep)}, DISP_E_TYPEMISMATCH,
       C::kRefused, 0},
  });
  expectObjectResults(c, u"hBitmapToPicture", {
      {"nothing", {}, DISP_E_PARAMNOTOPTIONAL, C::kRefused, 0},
      {"a null", {null}, DISP_E_TYPEMISMATCH, C::kRefused, 0},
      {"a text", {text("bitmap", keep)}, DISP_E_TYPEMISMATCH, C::kRefused, 0},
      {"an object", {dispatch(g.get())}, DISP_E_TYPEMISMATCH, C::kRefused, 0},
      {"a handle beyond 32 bits", {r8(1e12)}, DISP_E_OVERFLOW, C::kRefused, 0},
      {"an array", {array}, DISP_E_TYPEMISMATCH, C::kRefused, 0},
      // Nothing is checked beforehand: a handle of no bitmap still makes a
      // picture (which deletes nothing when released).
      {"a handle of no bitmap", {i4(123456)}, S_OK, C::kObject, 0},
  });
  EXPECT_EQ(type, gvSHP_POINT);
  EXPECT_EQ(gv::platform::liveGdiObjects(), gdiBefore);
}

}  // namespace
}  // namespace gv::test
