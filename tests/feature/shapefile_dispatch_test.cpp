// The shapefile objects through IDispatch only, as a script drives them:
// names at their dispatch identifiers, optional arguments left out, in/out
// arguments by reference, arrays as results.
#include "dispatch_calls.h"
#include "feature_objects.h"
#include "gv/platform/variant.h"
#include "test_variants.h"

namespace gv::test {
namespace {

using gv::platform::Variant;

class ShapefileDispatchTest : public ShapefileTest {};

TEST_F(ShapefileDispatchTest, IdentifiersOfTheShapefileInterface) {
  auto sf = newShapefile();
  const std::pair<const char16_t*, DISPID> ids[] = {
      {u"NumShapes", 1},     {u"Shape", 5},          {u"Open", 11},        {u"SelectShapes", 18},
      {u"ErrorMsg", 21},     {u"EditInsertField", 22}, {u"EditingTable", 29}, {u"QuickPoints", 34},
  };
  for (const auto& [name, id] : ids) EXPECT_EQ(idOf(sf.get(), name), id) << gv::platform::utf16ToUtf8(name);
}

TEST_F(ShapefileDispatchTest, OpenSelectAndQuickPointsByName) {
  auto sf = newShapefile();
  std::vector<Bstr> keep;
  const std::string path = copyOfData("nc");
  Variant opened = call(sf.get(), u"Open", DISPATCH_METHOD, {text(path.c_str(), keep)});  // cBack left out
  ASSERT_EQ(opened.type(), VT_BOOL);
  EXPECT_EQ(opened.get()->boolVal, 1);

  auto box = make<IgvBoundBox>("Gvfeature.gvBoundBox");
  call(box.get(), u"SetBounds", DISPATCH_METHOD, {r8(-80), r8(35), r8(0), r8(-79), r8(36), r8(0)});
  // Result by reference: it receives the VT_ARRAY | VT_I4 array.
  VARIANT result;
  VariantInit(&result);
  VARIANT byRefResult;
  VariantInit(&byRefResult);
  byRefResult.vt = VT_BYREF | VT_VARIANT;
  byRefResult.pvarVal = &result;
  Variant any = call(sf.get(), u"SelectShapes", DISPATCH_METHOD,
                     {dispatch(box.get()), missingArgument(), missingArgument(), byRefResult});
  EXPECT_EQ(any.get()->boolVal, 1);
  ASSERT_EQ(result.vt, VT_ARRAY | VT_I4);
  EXPECT_EQ(result.parray->rgsabound[0].cElements, 15u);
  VariantClear(&result);
  // With the box alone the selection still runs (Result left out).
  Variant alone = call(sf.get(), u"SelectShapes", DISPATCH_METHOD, {dispatch(box.get())});
  EXPECT_EQ(alone.get()->boolVal, 1);

  LONG n = -1;
  VARIANT count;
  VariantInit(&count);
  count.vt = VT_BYREF | VT_I4;
  count.plVal = &n;
  Variant xy = call(sf.get(), u"QuickPoints", DISPATCH_METHOD, {i4(0), count});
  EXPECT_EQ(n, 27);
  ASSERT_EQ(xy.type(), VT_ARRAY | VT_R8);
  EXPECT_EQ(xy.get()->parray->rgsabound[0].cElements, 54u);
  EXPECT_EQ(xy.get()->parray->rgsabound[0].lLbound, 0);
}

}  // namespace
}  // namespace gv::test
