// IgvShapePoints, gvShape's vertex companion: vertices go where InsertPoint
// of new points would put them (index clamped and handed back), the type
// rules and codes of InsertPoint, the pointer and count refusals, the
// shape's identity, and a saved file equal to one built point by point.
#include "feature_objects.h"

namespace gv::test {
namespace {

class ShapeVerticesTest : public FeatureObjectTest {
 protected:
  static ComPtr<IgvShapePoints> verticesOf(IgvShape* shape) {
    ComPtr<IgvShapePoints> vertices;
    EXPECT_EQ(shape->QueryInterface(IID_IgvShapePoints, vertices.putVoid()), S_OK);
    return vertices;
  }
};

TEST_F(ShapeVerticesTest, VerticesGoWhereInsertPointPutsThem) {
  auto s = shapeWith(gvSHP_POLYLINE, {{0, 0, 5, 6}, {9, 9}});
  auto companion = verticesOf(s.get());
  double xy[] = {1, 1, 2, 2};
  LONG at = 1;
  VARIANT_BOOL ok = 0;
  ASSERT_EQ(companion->InsertPoints(&at, 2, xy, &ok), S_OK);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(at, 1);
  double end[] = {10, 10}, front[] = {-1, -1};
  at = 99;  // beyond the last point: at the end, the index handed back
  companion->InsertPoints(&at, 1, end, &ok);
  EXPECT_EQ(at, 4);
  at = -5;
  companion->InsertPoints(&at, 1, front, &ok);
  EXPECT_EQ(at, 0);
  EXPECT_EQ(vertices(s.get()), (std::vector<std::vector<double>>{
                               {-1, -1, 0, 0}, {0, 0, 5, 6}, {1, 1, 0, 0}, {2, 2, 0, 0}, {9, 9, 0, 0}, {10, 10, 0, 0}}));
  at = 0;
  EXPECT_EQ(companion->InsertPoints(&at, 0, nullptr, &ok), S_OK);
  EXPECT_EQ(ok, 1) << "no vertices is nothing to do";
}

TEST_F(ShapeVerticesTest, TypeRulesAndRefusals) {
  double xy[] = {1, 2, 3, 4};
  VARIANT_BOOL ok = 7;
  LONG at = 0;
  // A point shape takes one vertex, at 0; a null shape none.
  auto point = newShape(gvSHP_POINT);
  verticesOf(point.get())->InsertPoints(&at, 2, xy, &ok);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(lastError(point.get()), 202);
  verticesOf(point.get())->InsertPoints(&at, 1, xy, &ok);
  EXPECT_EQ(ok, 1);
  auto none = newShape(gvSHP_NULLSHAPE);
  verticesOf(none.get())->InsertPoints(&at, 1, xy, &ok);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(lastError(none.get()), 202);

  auto line = newShape(gvSHP_POLYLINE);
  auto companion = verticesOf(line.get());
  EXPECT_EQ(companion->InsertPoints(nullptr, 1, xy, &ok), E_POINTER);
  EXPECT_EQ(companion->InsertPoints(&at, 1, xy, nullptr), E_POINTER);
  EXPECT_EQ(companion->InsertPoints(&at, 1, nullptr, &ok), E_POINTER);
  EXPECT_EQ(companion->InsertPoints(&at, -1, xy, &ok), E_INVALIDARG);
  LONG n = -1;
  line->get_NumPoints(&n);
  EXPECT_EQ(n, 0);
}

TEST_F(ShapeVerticesTest, KeepsTheShapesIdentityAndLife) {
  ComPtr<IgvShapePoints> companion;
  ComPtr<IUnknown> identity;
  {
    auto s = newShape(gvSHP_POLYGON);
    companion = verticesOf(s.get());
    s->QueryInterface(IID_IUnknown, identity.putVoid());
  }
  // The shape lives while its companion does, and the companion leads back to it.
  ComPtr<IgvShape> back;
  ASSERT_EQ(companion->QueryInterface(IID_IgvShape, back.putVoid()), S_OK);
  ComPtr<IUnknown> again;
  back->QueryInterface(IID_IUnknown, again.putVoid());
  EXPECT_EQ(again.get(), identity.get());
  double xy[] = {0, 0};
  LONG at = 0;
  VARIANT_BOOL ok = 0;
  companion->InsertPoints(&at, 1, xy, &ok);
  LONG n = 0;
  back->get_NumPoints(&n);
  EXPECT_EQ(n, 1);
}

TEST_F(ShapeVerticesTest, SavesTheFileOfPointObjects) {
  const std::vector<std::vector<double>> ring = {{0, 0}, {0, 2.5}, {3.25, 2.5}, {3.25, 0}, {0, 0}};
  auto save = [&](bool companion, const std::string& name) {
    auto file = newShapefile();
    Bstr none(u"");
    VARIANT_BOOL ok = 0;
    file->CreateNew(none.get(), gvSHP_POLYGON, &ok);
    ComPtr<IgvShape> shape;
    if (companion) {
      shape = newShape(gvSHP_POLYGON);
      LONG part = 0;
      shape->InsertPart(0, &part, &ok);
      std::vector<double> xy;
      for (const auto& v : ring) xy.insert(xy.end(), {v[0], v[1]});
      LONG at = 0;
      verticesOf(shape.get())->InsertPoints(&at, static_cast<LONG>(ring.size()), xy.data(), &ok);
    } else {
      shape = shapeWith(gvSHP_POLYGON, ring);
    }
    LONG index = 0;
    file->EditInsertShape(shape.get(), &index, &ok);
    Bstr path(dir_.file(name + ".shp"));
    file->SaveAs(path.get(), nullptr, &ok);
    EXPECT_EQ(ok, 1);
    return readFile(dir_.file(name + ".shp")) + readFile(dir_.file(name + ".shx"));
  };
  const std::string objects = save(false, "objects"), companion = save(true, "companion");
  EXPECT_GT(objects.size(), 100u);
  EXPECT_EQ(companion, objects);
}

}  // namespace
}  // namespace gv::test
