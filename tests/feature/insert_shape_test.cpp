// EditInsertShape with shapes of the wrong type, by vtable and through
// Invoke, and with an Error callback that calls back into the shapefile
// (run under AddressSanitizer in CI).
#include "dispatch_calls.h"
#include "feature_objects.h"
#include "test_variants.h"

namespace gv::test {
namespace {

class InsertShapeTest : public ShapefileTest {
 protected:
  // A new polygon shapefile in edit mode holding one square.
  ComPtr<IgvShapefile> polygons() {
    auto sf = newShapefile();
    EXPECT_TRUE(createNew(sf.get(), dir_.file("p" + std::to_string(++files_) + ".shp"), gvSHP_POLYGON));
    EXPECT_TRUE(insert(sf.get(), square(gvSHP_POLYGON).get()));
    return sf;
  }
  static ComPtr<IgvShape> square(gvShpfileType type) {
    return shapeWith(type, {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}});
  }
  static gvShpfileType typeOf(IgvShape* s) {
    gvShpfileType t = gvSHP_POINT;
    s->get_ShapeType(&t);
    return t;
  }
  int files_ = 0;
};

// Only shapes of the shapefile's type, or null shapes, go in; a shape whose
// type is changed once it is in is caught when the shapes are written.
TEST_F(InsertShapeTest, ShapesOfAnotherTypeAreRefused) {
  const struct Case {
    const char* what;
    gvShpfileType created;   // the type the shape is made with
    gvShpfileType retyped;   // then set through ShapeType (the same: left)
    long code;               // of EditInsertShape, 0 when it goes in
  } cases[] = {
      {"a polygon", gvSHP_POLYGON, gvSHP_POLYGON, 0},
      {"a null shape", gvSHP_NULLSHAPE, gvSHP_NULLSHAPE, 0},
      {"a polygon with Z", gvSHP_POLYGONZ, gvSHP_POLYGONZ, 202},
      {"a polygon with measures", gvSHP_POLYGONM, gvSHP_POLYGONM, 202},
      {"a polyline", gvSHP_POLYLINE, gvSHP_POLYLINE, 202},
      {"a point", gvSHP_POINT, gvSHP_POINT, 202},
      {"a multipoint", gvSHP_MULTIPOINT, gvSHP_MULTIPOINT, 202},
      {"a type of no family", gvSHP_POLYGON, static_cast<gvShpfileType>(2), 202},
      {"a negative type", gvSHP_POLYGON, static_cast<gvShpfileType>(-5), 202},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto sf = polygons();
    auto shape = c.created == gvSHP_NULLSHAPE ? newShape(gvSHP_NULLSHAPE) : square(c.created);
    if (c.retyped != c.created) shape->put_ShapeType(c.retyped);
    EXPECT_EQ(insert(sf.get(), shape.get(), 0), c.code == 0);
    EXPECT_EQ(lastError(sf.get()), c.code);
    EXPECT_EQ(count(sf.get()), c.code == 0 ? 2 : 1);
    ASSERT_TRUE(stopShapes(sf.get(), true));
    ASSERT_TRUE(stopTable(sf.get(), true));
    ComPtr<IgvShape> first;
    sf->get_Shape(0, first.put());
    ASSERT_TRUE(first);
    EXPECT_EQ(typeOf(first.get()), c.code == 0 ? c.created : gvSHP_POLYGON);
  }

  // In, then retyped: the write refuses it with 213 and the shapes stay.
  for (gvShpfileType retyped : {gvSHP_POLYLINE, gvSHP_POLYGONZ, static_cast<gvShpfileType>(2)}) {
    SCOPED_TRACE(retyped);
    auto sf = polygons();
    auto shape = square(gvSHP_POLYGON);
    ASSERT_TRUE(insert(sf.get(), shape.get()));
    shape->put_ShapeType(retyped);
    EXPECT_FALSE(stopShapes(sf.get(), true));
    EXPECT_EQ(lastError(sf.get()), 213);
    EXPECT_TRUE(editing(sf.get()));
    EXPECT_EQ(count(sf.get()), 2);
  }
}

// EditInsertShape by name: Shape must be a shape object (a point or a text
// is refused by Invoke, nothing records 2), ShapeIndex is handed back when
// it is passed by reference.
TEST_F(InsertShapeTest, EditInsertShapeThroughInvoke) {
  std::vector<Bstr> keep;
  auto point = newPoint(1, 2);
  auto good = square(gvSHP_POLYGON);
  auto line = square(gvSHP_POLYLINE);
  const VARIANT empty = emptyValue(), null = nullValue();
  IDispatch* shapeFace = good.get();
  const VARIANT shapeByRef = dispatchByRef(&shapeFace);
  LONG index = 99;
  VARIANT held = i4(77);
  const VARIANT indexInVariant = variantByRef(&held);

  const struct Case {
    const char* what;
    std::vector<VARIANT> args;
    HRESULT answer;
    long code;   // after S_OK
    LONG shapes; // afterwards
  } cases[] = {
      {"a shape, index by reference", {dispatch(good.get()), byRef(&index)}, S_OK, 0, 2},
      {"a shape by reference, index inside a VARIANT", {shapeByRef, indexInVariant}, S_OK, 0, 2},
      {"a shape, index by value as text", {dispatch(good.get()), text("0", keep)}, S_OK, 0, 2},
      {"a shape, index left out", {dispatch(good.get())}, S_OK, 0, 2},
      {"a shape of another type", {dispatch(line.get()), i4(0)}, S_OK, 202, 1},
      {"no shape", {empty, i4(0)}, S_OK, 2, 1},
      {"a null shape pointer", {null, i4(0)}, S_OK, 2, 1},
      {"a point for the shape", {dispatch(point.get()), i4(0)}, DISP_E_TYPEMISMATCH, 0, 1},
      {"a text for the shape", {text("square", keep), i4(0)}, DISP_E_TYPEMISMATCH, 0, 1},
      {"an index that is no number", {dispatch(good.get()), text("first", keep)}, DISP_E_TYPEMISMATCH, 0, 1},
      {"an index beyond 32 bits", {dispatch(good.get()), r8(1e11)}, DISP_E_OVERFLOW, 0, 1},
      {"nothing", {}, DISP_E_PARAMNOTOPTIONAL, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto sf = polygons();
    VARIANT result;
    VariantInit(&result);
    EXPECT_EQ(attempt(sf.get(), u"EditInsertShape", DISPATCH_METHOD, c.args, &result), c.answer);
    if (c.answer == S_OK) {
      EXPECT_EQ(result.vt, VT_BOOL);
      EXPECT_EQ(result.boolVal, c.code == 0 ? 1 : 0);
      EXPECT_EQ(lastError(sf.get()), c.code);
    }
    EXPECT_EQ(count(sf.get()), c.shapes);
    VariantClear(&result);
  }
  // The clamped indices came back where they were passed by reference.
  EXPECT_EQ(index, 1);
  EXPECT_EQ(held.vt, VT_I4);
  EXPECT_EQ(held.lVal, 1);
}

// The Error report of a refused shape runs inside EditInsertShape: the
// shapefile answers reads from there, refuses edits with 5, and stays as it
// was.
TEST_F(InsertShapeTest, AnErrorCallbackThatEditsTheShapefileIsRefused) {
  auto sf = polygons();
  auto line = square(gvSHP_POLYLINE);
  RecordingCallback global;
  LONG seen = -1;
  bool ran = false;
  global.onEachError = [&](const RecordingCallback::Event& e) {
    if (e.number != 202 || ran) return;
    ran = true;
    seen = static_cast<LONG>(count(sf.get()));
    EXPECT_FALSE(insert(sf.get(), square(gvSHP_POLYGON).get()));
    VARIANT_BOOL ok = -7;
    sf->EditDeleteShape(0, &ok);
    EXPECT_EQ(ok, 0);
    EXPECT_FALSE(close(sf.get()));
  };
  sf->put_GlobalCallback(&global);
  EXPECT_FALSE(insert(sf.get(), line.get()));
  EXPECT_TRUE(ran);
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(global.errorCodes(), (std::vector<long>{202, 5, 5, 5}));
  EXPECT_EQ(count(sf.get()), 1);
  EXPECT_TRUE(editing(sf.get()));
  sf->put_GlobalCallback(nullptr);
}

}  // namespace
}  // namespace gv::test
