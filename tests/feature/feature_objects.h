// Shared set-up of the object tests: a throwaway registry with the feature
// and table libraries, objects made by programmatic identifier as a client
// makes them, and small helpers for their common calls.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gv/typelib/gvfeature.h"
#include "test_objects.h"
#include "test_support.h"

namespace gv::test {

using gv::platform::Bstr;
using gv::platform::ComPtr;

// Gives object tests a registry, a temporary directory and wrappers that turn calls with
// out-parameters into plain return values. The registry is made once per suite, before any object
// can be created by name, while googletest builds a new fixture, and with it a new dir_, for each
// test. ShapefileTest adds a check that the table class can be created, copies of the test data
// and a maker of fields.
class FeatureObjectTest : public ::testing::Test {
 protected:
  // A derived fixture that declares its own SetUpTestSuite hides this one and has to call it, or
  // no class is registered. The same holds for the teardown.
  static void SetUpTestSuite() {
    registry_ = new ScopedRegistry({GV_FEATURE_LIBRARY, GV_TABLE_LIBRARY});
  }
  static void TearDownTestSuite() {
    delete registry_;
    // Derived suites share this static pointer. They run one after another, so each finds it null
    // and sets it anew.
    registry_ = nullptr;
  }

  static ComPtr<IgvShapefile> newShapefile() { return make<IgvShapefile>("Gvfeature.gvShapefile"); }
  static ComPtr<IgvPoint> newPoint(double x, double y, double z = 0, double m = 0) {
    auto p = make<IgvPoint>("Gvfeature.gvPoint");
    p->put_X(x);
    p->put_Y(y);
    p->put_Z(z);
    p->put_M(m);
    return p;
  }
  static ComPtr<IgvShape> newShape(gvShpfileType type) {
    auto s = make<IgvShape>("Gvfeature.gvShape");
    VARIANT_BOOL ok = 0;
    s->Create(type, &ok);
    EXPECT_EQ(ok, 1);
    return s;
  }
  // A shape of type with one part at 0 (for the types with parts) and the
  // given vertices.
  static ComPtr<IgvShape> shapeWith(gvShpfileType type, const std::vector<std::vector<double>>& xyzm) {
    auto s = newShape(type);
    VARIANT_BOOL ok = 0;
    for (const auto& v : xyzm) {
      // A vertex has two to four numbers: {1, 2} becomes x 1, y 2, z 0, m 0. With fewer than two,
      // at() throws.
      auto p = newPoint(v.at(0), v.at(1), v.size() > 2 ? v[2] : 0, v.size() > 3 ? v[3] : 0);
      // An index far past the end, which relies on InsertPoint appending in that case, so the
      // vertices keep their order. It is set again for each vertex because the call takes its
      // address and may change it.
      LONG at = 1 << 30;
      s->InsertPoint(p.get(), &at, &ok);
    }
    // The part goes in after the points, so that its start, 0, refers to a point that exists
    // unless xyzm is empty. Point and multipoint types have no parts and skip this.
    if (type == gvSHP_POLYLINE || type == gvSHP_POLYGON || type == gvSHP_POLYLINEZ || type == gvSHP_POLYGONZ ||
        type == gvSHP_POLYLINEM || type == gvSHP_POLYGONM) {
      LONG part = 0;
      s->InsertPart(0, &part, &ok);
    }
    return s;
  }

  static long count(IgvShapefile* sf) {
    // A call that fails without setting n yields -1, which cannot be mistaken for an empty
    // shapefile.
    LONG n = -1;
    sf->get_NumShapes(&n);
    return n;
  }
  static bool open(IgvShapefile* sf, const std::string& path, IgvCallback* cBack = nullptr) {
    Bstr name(path);
    VARIANT_BOOL ok = -7;
    EXPECT_EQ(sf->Open(name.get(), cBack, &ok), S_OK);
    return succeeded(ok);
  }
  static bool createNew(IgvShapefile* sf, const std::string& path, gvShpfileType type) {
    Bstr name(path);
    // -7 is neither 0 nor 1, so a method that never sets its flag is reported as failed. The same
    // start value serves the wrappers below. They compare with 1, not with VARIANT_TRUE, which is
    // -1.
    VARIANT_BOOL ok = -7;
    sf->CreateNew(name.get(), type, &ok);
    return ok == 1;
  }
  static bool saveAs(IgvShapefile* sf, const std::string& path, IgvCallback* cBack = nullptr) {
    Bstr name(path);
    VARIANT_BOOL ok = -7;
    sf->SaveAs(name.get(), cBack, &ok);
    return ok == 1;
  }
  static bool insert(IgvShapefile* sf, IgvShape* shape, LONG at = 1 << 30) {
    VARIANT_BOOL ok = -7;
    // at is the wrapper's own copy, so an index written back by the call does not reach the test.
    sf->EditInsertShape(shape, &at, &ok);
    return ok == 1;
  }
  static bool stopShapes(IgvShapefile* sf, bool apply, IgvCallback* cBack = nullptr) {
    VARIANT_BOOL ok = -7;
    // A true flag goes in as -1, the automation convention, although success comes back as 1.
    sf->StopEditingShapes(apply ? -1 : 0, cBack, &ok);
    return ok == 1;
  }
  static bool startShapes(IgvShapefile* sf, IgvCallback* cBack = nullptr) {
    VARIANT_BOOL ok = -7;
    sf->StartEditingShapes(cBack, &ok);
    return ok == 1;
  }
  static bool stopTable(IgvShapefile* sf, bool apply) {
    VARIANT_BOOL ok = -7;
    sf->StopEditingTable(apply ? -1 : 0, nullptr, &ok);
    return ok == 1;
  }
  static bool startTable(IgvShapefile* sf) {
    VARIANT_BOOL ok = -7;
    sf->StartEditingTable(nullptr, &ok);
    return ok == 1;
  }
  static bool editing(IgvShapefile* sf) {
    VARIANT_BOOL e = -7;
    sf->get_EditingShapes(&e);
    return e == 1;
  }
  static bool close(IgvShapefile* sf) {
    VARIANT_BOOL ok = -7;
    sf->Close(&ok);
    return ok == 1;
  }
  // X Y of shape i through QuickPoints.
  static std::vector<double> quickPoints(IgvShapefile* sf, LONG i, LONG* n = nullptr) {
    LONG count = -1;
    SAFEARRAY* array = nullptr;
    sf->QuickPoints(i, &count, &array);
    if (n) *n = count;
    std::vector<double> xy;
    if (array) {
      void* data = nullptr;
      SafeArrayAccessData(array, &data);
      // cElements counts doubles, not points: two points give four elements, x and y in turn,
      // while n receives the point count. The values are copied while the array is locked; it must
      // be unlocked before it is destroyed, and destroying it is up to the caller of QuickPoints.
      xy.assign(static_cast<double*>(data), static_cast<double*>(data) + array->rgsabound[0].cElements);
      SafeArrayUnaccessData(array);
      SafeArrayDestroy(array);
    }
    return xy;
  }
  // The X Y Z M of every point of shape i, through Shape.
  static std::vector<std::vector<double>> vertices(IgvShape* shape) {
    std::vector<std::vector<double>> out;
    LONG n = 0;
    shape->get_NumPoints(&n);
    for (LONG i = 0; i < n; ++i) {
      // Declared inside the loop so that put() always gets an empty pointer and the previous point
      // is released.
      ComPtr<IgvPoint> p;
      shape->get_Point(i, p.put());
      double x = 0, y = 0, z = 0, m = 0;
      p->get_X(&x), p->get_Y(&y), p->get_Z(&z), p->get_M(&m);
      out.push_back({x, y, z, m});
    }
    return out;
  }

  TempDir dir_;

 private:
  // inline lets the header define the member itself, with one pointer shared by all sources that
  // include it.
  static inline ScopedRegistry* registry_ = nullptr;
};

// Shapefiles keep their attributes in a gvTable of the table library.
class ShapefileTest : public FeatureObjectTest {
 protected:
  void SetUp() override {
    ComPtr<IgvTable> table;
    // A fatal failure in SetUp keeps the test body from running, so a missing table library shows
    // up as this message and not as odd shapefile errors.
    ASSERT_EQ(gv::platform::createInstance("Gvtable.gvTable", table), S_OK) << "gvTable must be registered";
  }
  static std::string data(const std::string& name) { return std::string(GV_TEST_DATA_DIR) + "/feature/" + name; }
  // A copy of the test data files base.shp/.shx/.dbf in the temporary directory.
  std::string copyOfData(const std::string& base) {
    // The tests get their own files to edit and save, which leaves the test data unchanged.
    for (const char* ext : {".shp", ".shx", ".dbf"}) writeFile(dir_.file(base + ext), readFile(data(base + ext)));
    return dir_.file(base + ".shp");
  }
  static ComPtr<IgvField> newField(const char* name, gvFieldType type, LONG width, LONG precision = 0) {
    // The field class belongs to the table library, one of the two libraries the suite registers.
    auto f = make<IgvField>("Gvtable.gvField");
    Bstr text(name);
    f->put_Name(text.get());
    f->put_Type(type);
    f->put_Width(width);
    f->put_Precision(precision);
    return f;
  }
};

}  // namespace gv::test
