// Objects are apartment-threaded: each belongs to the thread that made it.
// Eight threads at once, each creating, computing with and saving objects of
// its own in every library (a grid saved and reopened with its statistics,
// its rendering to an image, its classes traced into polygons and their
// areas, a shapefile read whole and searched, a table and an image read
// whole), must each give exactly what
// the same work gives on one thread: the same values and the same bytes in
// every file saved. A race in module-wide state (the registry cache, the
// table of loaded servers, a library's shared arrays or use counts) shows as
// a difference, a failure or, under ThreadSanitizer, a report.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "gv/platform/safearray.h"
#include "gv/platform/variant.h"
#include "gv/typelib/gvanalysis.h"
#include "gv/typelib/gvfeature.h"
#include "gv/typelib/gvpicture.h"
#include "gv/typelib/gvraster.h"
#include "gv/typelib/gvtable.h"
#include "test_support.h"
#include "test_variants.h"

namespace gv::test {
namespace {

using gv::platform::Bstr;
using gv::platform::ComPtr;
using gv::platform::Variant;

constexpr int kThreads = 8;
constexpr LONG kColumns = 96, kRows = 72;

// What one run of the work found; equal runs did the same work.
struct Outcome {
  std::string values;                   // every computed value, as text
  std::map<std::string, std::string> savedFiles;  // every file written: its name and contents
  std::string failure;                  // the first step that failed, if any
  bool operator==(const Outcome&) const = default;
};

class Work {
 public:
  explicit Work(const std::string& dir) : dir_(dir) {}

  Outcome run() {
    try {
      gridStatistics();
      render();
      traceClasses();
      readShapefile();
      readTable();
      readImage();
    } catch (const std::exception& e) {
      out_.failure = e.what();
    }
    return out_;
  }

 private:
  template <class I>
  ComPtr<I> make(const char* progId) {
    ComPtr<I> object;
    if (gv::platform::createInstance(progId, object) != S_OK || !object) fail(std::string("create ") + progId);
    return object;
  }
  [[noreturn]] static void fail(const std::string& what) { throw std::runtime_error(what); }
  template <class I>
  static void check(VARIANT_BOOL ok, I* object, const char* what) {
    if (ok == 1) return;  // results are 1 or 0
    LONG code = 0;
    object->get_LastErrorCode(&code);
    fail(std::string(what) + " failed with " + std::to_string(code));
  }
  void note(const std::string& name, const std::string& value) { out_.values += name + "=" + value + "\n"; }
  void note(const std::string& name, double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    note(name, std::string(text));
  }
  static std::string text(const VARIANT& value) {
    VARIANT converted;
    VariantInit(&converted);
    if (FAILED(VariantChangeType(&converted, &value, 0, VT_BSTR))) return "<vt " + std::to_string(value.vt) + ">";
    std::string result = gv::platform::bstrToUtf8(converted.bstrVal);
    VariantClear(&converted);
    return result;
  }
  void keepFile(const std::string& name) {
    std::string bytes = readFile(dir_ + "/" + name);
    if (bytes.empty()) fail("nothing saved in " + name);
    // A world file names its image by the path it was saved under.
    for (size_t at = bytes.find(dir_); at != std::string::npos; at = bytes.find(dir_, at)) bytes.replace(at, dir_.size(), "DIR");
    out_.savedFiles[name] = std::move(bytes);
  }

  // A float terrain made cell by cell, saved as ASCII and binary grids, and
  // its statistics read from the reopened ASCII file.
  // A new in-memory grid of kColumns x kRows cells of 30 m.
  ComPtr<IgvGrid> newGrid(gvDataType type, const VARIANT& nodata, const VARIANT& initial) {
    auto header = make<IgvHeader>("Gvraster.gvHeader");
    header->put_NumberCols(kColumns);
    header->put_NumberRows(kRows);
    header->put_dX(30);
    header->put_dY(30);
    header->put_XllCenter(500015);
    header->put_YllCenter(4100015);
    header->put_NodataValue(nodata);
    auto grid = make<IgvGrid>("Gvraster.gvGrid");
    Bstr none(u"");
    VARIANT_BOOL ok = 0;
    grid->CreateNew(none.get(), header.get(), type, initial, -1, gvAscii, nullptr, &ok);
    check(ok, grid.get(), "CreateNew");
    return grid;
  }

  void gridStatistics() {
    auto grid = newGrid(gvFloat, r8(-9999), r8(0));
    VARIANT_BOOL ok = 0;
    for (LONG r = 0; r < kRows; ++r)
      for (LONG c = 0; c < kColumns; ++c)
        grid->put_Value(c, r, r8(r == 5 && c == 7 ? -9999 : 800 + 150 * std::sin(c / 9.0) * std::cos(r / 7.0) + r));
    Bstr ascii(dir_ + "/dem.asc"), binary(dir_ + "/dem.bgd");
    grid->Save(ascii.get(), gvAscii, nullptr, &ok);
    check(ok, grid.get(), "Save ASCII");
    grid->Save(binary.get(), gvBinary, nullptr, &ok);
    check(ok, grid.get(), "Save binary");
    keepFile("dem.asc");
    keepFile("dem.bgd");

    dem_ = make<IgvGrid>("Gvraster.gvGrid");
    dem_->Open(ascii.get(), gvUnknown, -1, gvUseExtension, nullptr, &ok);
    check(ok, dem_.get(), "Open ASCII");
    VARIANT low, high;
    VariantInit(&low);
    VariantInit(&high);
    dem_->get_Minimum(&low);
    dem_->get_Maximum(&high);
    note("minimum", text(low));
    note("maximum", text(high));
    minimum_ = std::stod(text(low));
    maximum_ = std::stod(text(high));
    VariantClear(&low);
    VariantClear(&high);
  }

  void render() {
    auto colours = make<IgvColorInfo>("Gvanalysis.gvColorInfo");
    colours->SetDefaults(minimum_, maximum_, gvSummerMountains);
    auto conversion = make<IgvConversion>("Gvanalysis.gvConversion");
    ComPtr<IgvImage> image;
    conversion->GridToImage(dem_.get(), colours.get(), nullptr, image.put());
    if (!image) fail("GridToImage");
    Bstr name(dir_ + "/dem.bmp");
    VARIANT_BOOL ok = 0;
    image->Save(name.get(), -1, gvBITMAP, nullptr, &ok);
    check(ok, image.get(), "Save image");
    keepFile("dem.bmp");
    keepFile("dem.bpw");
  }

  // Height classes of 50 traced into polygons, saved, and their areas.
  void traceClasses() {
    auto classes = newGrid(gvShort, i2(-1), i2(0));
    VARIANT_BOOL ok = 0;
    for (LONG r = 0; r < kRows; ++r)
      for (LONG c = 0; c < kColumns; ++c) {
        VARIANT v;
        VariantInit(&v);
        dem_->get_Value(c, r, &v);
        const double height = std::stod(text(v));
        VariantClear(&v);
        classes->put_Value(c, r, i2(height < -9000 ? -1 : static_cast<SHORT>(height / 50)));
      }
    auto conversion = make<IgvConversion>("Gvanalysis.gvConversion");
    ComPtr<IgvShapefile> polygons;
    conversion->GridToShapefile(classes.get(), nullptr, nullptr, polygons.put());
    if (!polygons) fail("GridToShapefile");
    Bstr name(dir_ + "/classes.shp");
    polygons->SaveAs(name.get(), nullptr, &ok);
    check(ok, polygons.get(), "SaveAs polygons");
    for (const char* file : {"classes.shp", "classes.shx", "classes.dbf"}) keepFile(file);
    LONG count = 0;
    polygons->get_NumShapes(&count);
    note("polygons", std::to_string(count));
    auto geometry = make<IgvGeneric>("Gvanalysis.gvGeneric");
    double total = 0;
    for (LONG i = 0; i < count; ++i) {
      ComPtr<IgvShape> shape;
      polygons->get_Shape(i, shape.put());
      double area = 0;
      geometry->get_Area(shape.get(), &area);
      total += area;
    }
    note("area", total);
    polygons->Close(&ok);
  }

  void readShapefile() {
    auto sf = make<IgvShapefile>("Gvfeature.gvShapefile");
    Bstr name(std::string(GV_TEST_DATA_DIR) + "/feature/nc.shp");
    VARIANT_BOOL ok = 0;
    sf->Open(name.get(), nullptr, &ok);
    check(ok, sf.get(), "Open shapefile");
    LONG shapes = 0, fields = 0;
    sf->get_NumShapes(&shapes);
    sf->get_NumFields(&fields);
    note("shapes", std::to_string(shapes));
    double sum = 0;
    for (LONG i = 0; i < shapes; ++i) {
      ComPtr<IgvShape> shape;
      sf->get_Shape(i, shape.put());
      if (!shape) fail("Shape");
      LONG points = 0;
      shape->get_NumPoints(&points);
      for (LONG p = 0; p < points; ++p) {
        ComPtr<IgvPoint> point;
        shape->get_Point(p, point.put());
        double x = 0, y = 0;
        point->get_X(&x);
        point->get_Y(&y);
        sum += x - y;
      }
      VARIANT v;
      VariantInit(&v);
      sf->get_CellValue(i % fields, i, &v);
      note("cell", text(v));
      VariantClear(&v);
    }
    note("coordinates", sum);

    // Selection loads each candidate's vertices into arrays the library
    // shares between all its shapefiles.
    auto box = make<IgvBoundBox>("Gvfeature.gvBoundBox");
    box->SetBounds(-81, 35, 0, -78, 36.5, 0);
    for (gvSelectMode mode : {gvINTERSECTION, gvINCLUSION}) {
      VARIANT selected;
      VariantInit(&selected);
      sf->SelectShapes(box.get(), 0.0, mode, &selected, &ok);
      check(ok, sf.get(), "SelectShapes");
      std::string indices;
      if (selected.vt == (VT_ARRAY | VT_I4)) {
        LONG upper = -1;
        SafeArrayGetUBound(selected.parray, 1, &upper);
        for (LONG i = 0; i <= upper; ++i) {
          LONG index = 0;
          SafeArrayGetElement(selected.parray, &i, &index);
          indices += std::to_string(index) + " ";
        }
      }
      note("selected", indices);
      VariantClear(&selected);
    }
    sf->Close(&ok);
  }

  void readImage() {
    auto image = make<IgvImage>("Gvpicture.gvImage");
    Bstr name(std::string(GV_TEST_DATA_DIR) + "/picture/treescap.gif");
    VARIANT_BOOL ok = 0;
    image->Open(name.get(), gvUSE_FILE_EXTENSION, -1, nullptr, &ok);
    check(ok, image.get(), "Open image");
    LONG width = 0, height = 0;
    image->get_Width(&width);
    image->get_Height(&height);
    double sum = 0;
    for (LONG r = 0; r < height; ++r)
      for (LONG c = 0; c < width; ++c) {
        LONG colour = 0;
        image->get_Value(r, c, &colour);
        sum += colour % 4093;
      }
    note("image", std::to_string(width) + "x" + std::to_string(height));
    note("pixels", sum);
    image->Close(&ok);
  }

  void readTable() {
    auto table = make<IgvTable>("Gvtable.gvTable");
    Bstr name(std::string(GV_TEST_DATA_DIR) + "/table/storms_xyz.dbf");
    VARIANT_BOOL ok = 0;
    table->Open(name.get(), nullptr, &ok);
    check(ok, table.get(), "Open table");
    LONG rows = 0, fields = 0;
    table->get_NumRows(&rows);
    table->get_NumFields(&fields);
    note("rows", std::to_string(rows));
    for (LONG r = 0; r < rows; ++r)
      for (LONG f = 0; f < fields; ++f) {
        VARIANT v;
        VariantInit(&v);
        table->get_CellValue(f, r, &v);
        note("table", text(v));
        VariantClear(&v);
      }
    table->Close(&ok);
  }

  std::string dir_;
  Outcome out_;
  ComPtr<IgvGrid> dem_;
  double minimum_ = 0, maximum_ = 0;
};

TEST(ObjectsPerThread, EightThreadsGiveWhatOneThreadGives) {
  ScopedRegistry registry({GV_RASTER_LIBRARY, GV_FEATURE_LIBRARY, GV_TABLE_LIBRARY, GV_PICTURE_LIBRARY,
                           GV_ANALYSIS_LIBRARY});
  TempDir alone;
  const Outcome expected = Work(alone.path()).run();
  ASSERT_EQ(expected.failure, "");
  ASSERT_FALSE(expected.values.empty());

  // Every library is unloaded first, so that the threads also race to load
  // them and to read the registry afresh.
  CoFreeUnusedLibraries();
  std::vector<TempDir> dirs(kThreads);
  std::vector<Outcome> outcomes(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] { outcomes[t] = Work(dirs[t].path()).run(); });
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(outcomes[t].failure, "") << "thread " << t;
    EXPECT_EQ(outcomes[t].values, expected.values) << "thread " << t;
    ASSERT_EQ(outcomes[t].savedFiles.size(), expected.savedFiles.size()) << "thread " << t;
    for (const auto& [name, bytes] : expected.savedFiles)
      if (bytes.size() < 512)  // a text file: show it
        EXPECT_EQ(outcomes[t].savedFiles[name], bytes) << "thread " << t << ", " << name;
      else
        EXPECT_TRUE(outcomes[t].savedFiles[name] == bytes) << "thread " << t << " saved other bytes in " << name;
  }
}

}  // namespace
}  // namespace gv::test
