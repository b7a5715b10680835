// GridMerge with callbacks that call back into the merge and its grids while
// it copies (run under AddressSanitizer in CI), and through Invoke with
// Grids of every kind a script may pass.
#include <functional>
#include <string>
#include <vector>

#include "callback_cases.h"
#include "grid_fixture.h"
#include "object_result_cases.h"

namespace gv::test {
namespace {

class MergeReentryTest : public GridTest {
 protected:
  MergeReentryTest() { EXPECT_EQ(ScopedRegistry::registerLibrary(GV_FEATURE_LIBRARY), S_OK); }
  ComPtr<IgvGrid> merge(IgvMerge* m, const std::vector<IUnknown*>& grids, IgvCallback* cBack) {
    ComPtr<IgvGrid> merged;
    m->GridMerge(*gridArray(grids).get(), Bstr(u"").get(), -1, gvUseExtension, cBack, merged.put());
    return merged;
  }
  // Two 40 x 30 tiles side by side: 80 x 30 cells, 1 on the left, 2 on the right.
  ComPtr<IgvGrid> left_ = grid(gvFloat, {40, 30, 0, 0}, std::vector<double>(1200, 1.0));
  ComPtr<IgvGrid> right_ = grid(gvFloat, {40, 30, 40, 0}, std::vector<double>(1200, 2.0));
};

// A grid closed or remade while it is copied would leave zeros or another
// grid's rows in the mosaic: GridMerge stops with 5 and returns null.
// Callbacks that ask codes, merge again or release the merge let it end.
TEST_F(MergeReentryTest, CallbacksDuringGridMerge) {
  expectCallbackCases<IgvMerge>(
      "Gvanalysis.gvMerge", "GridMerge", 20,
      {
          {"the grid being copied closed", [&](IgvMerge*) { VARIANT_BOOL ok; right_->Close(&ok); }, false},
          {"the grid still to come closed", [&](IgvMerge*) { VARIANT_BOOL ok; left_->Close(&ok); }, false},
          {"the grid still to come remade", [&](IgvMerge*) { remakeSmaller(left_.get()); }, false},
          {"codes asked and the grids merged again",
           [&](IgvMerge* m) {
             EXPECT_EQ(lastError(m), 0);
             auto inner = merge(m, {left_.get(), right_.get()}, nullptr);
             ASSERT_TRUE(inner);
             EXPECT_EQ(cell(inner.get(), 79, 0), 2);
           },
           true},
          {"the merge's last reference released", [](IgvMerge* m) { m->Release(); }, true, true},
      },
      [&](IgvMerge* m, IgvCallback* callback) {
        left_ = grid(gvFloat, {40, 30, 0, 0}, std::vector<double>(1200, 1.0));
        right_ = grid(gvFloat, {40, 30, 40, 0}, std::vector<double>(1200, 2.0));
        auto merged = merge(m, {left_.get(), right_.get()}, callback);
        if (merged) {
          EXPECT_EQ(cell(merged.get(), 0, 29), 1);
          EXPECT_EQ(cell(merged.get(), 79, 29), 2);
        }
        return static_cast<bool>(merged);
      });
}

// Grids as a script may pass it: refused by Invoke, or by GridMerge with its
// code; never read as something it is not.
TEST_F(MergeReentryTest, GridsOfEveryKindThroughInvoke) {
  std::vector<Bstr> keep;
  auto merger = make<IgvMerge>("Gvanalysis.gvMerge");
  auto shapefile = make<IgvShapefile>("Gvfeature.gvShapefile");
  const VARIANT empty = emptyValue(), null = nullValue();
  gv::platform::Variant grids = gridArray({left_.get(), nullptr, right_.get()});
  gv::platform::Variant mixed = gridArray({left_.get(), shapefile.get()});
  gv::platform::Variant none = gridArray({});
  gv::platform::Variant nulls = gridArray({nullptr, nullptr});
  const VARIANT gridsByRef = arrayByRef(&grids.get()->parray, VT_DISPATCH);
  const VARIANT inVariant = variantByRef(grids.get());
  SAFEARRAY* noArray = nullptr;
  const VARIANT nullArrayByRef = arrayByRef(&noArray, VT_DISPATCH);
  const VARIANT nullArray = arrayValue(nullptr, VT_DISPATCH);
  const LONG numbers[] = {1, 2};
  gv::platform::SafeArray longs = gv::platform::SafeArray::fromValues<LONG>(numbers);
  const VARIANT longArray = arrayValue(longs.get(), VT_I4);
  const VARIANT lying = arrayValue(longs.get(), VT_DISPATCH);  // claims grids over numbers
  // Grids held as VARIANTs, as some scripting languages build arrays.
  gv::platform::SafeArray variants = gv::platform::SafeArray::create(VT_VARIANT, 1);
  const VARIANT variantArray = arrayValue(variants.get(), VT_VARIANT);

  using C = ObjectResultCase;
  expectObjectResults(merger.get(), u"GridMerge", {
      {"grids with an empty entry", {*grids.get(), text("", keep)}, S_OK, C::kObject, 0},
      {"grids by reference", {gridsByRef, text("", keep)}, S_OK, C::kObject, 0},
      {"grids inside a VARIANT by reference", {inVariant, text("", keep)}, S_OK, C::kObject, 0},
      {"no Grids", {}, DISP_E_PARAMNOTOPTIONAL, C::kRefused, 0},
      {"no name", {*grids.get()}, DISP_E_PARAMNOTOPTIONAL, C::kRefused, 0},
      {"Grids empty", {empty, text("", keep)}, S_OK, C::kNull, 16},
      {"Grids null", {null, text("", keep)}, S_OK, C::kNull, 16},
      {"Grids a number", {i4(3), text("", keep)}, S_OK, C::kNull, 16},
      {"Grids one grid, not in an array", {dispatch(left_.get()), text("", keep)}, S_OK, C::kNull, 16},
      {"a null array", {nullArray, text("", keep)}, S_OK, C::kNull, 16},
      {"a null array by reference", {nullArrayByRef, text("", keep)}, S_OK, C::kNull, 16},
      {"an array of numbers", {longArray, text("", keep)}, S_OK, C::kNull, 16},
      {"an array of VARIANTs", {variantArray, text("", keep)}, S_OK, C::kNull, 16},
      {"an array of numbers tagged as objects", {lying, text("", keep)}, DISP_E_TYPEMISMATCH, C::kRefused, 0},
      {"a shapefile among the grids", {*mixed.get(), text("", keep)}, S_OK, C::kNull, 10},
      {"an array without elements", {*none.get(), text("", keep)}, S_OK, C::kNull, 404},
      {"an array of empty entries", {*nulls.get(), text("", keep)}, S_OK, C::kNull, 404},
      {"InRam a word", {*grids.get(), text("", keep), text("maybe", keep)}, DISP_E_TYPEMISMATCH, C::kRefused, 0},
      {"GridFileType a word", {*grids.get(), text("", keep), boolean(true), text("ascii", keep)},
       DISP_E_TYPEMISMATCH, C::kRefused, 0},
      {"a grid as callback", {*grids.get(), text("", keep), boolean(true), i4(gvUseExtension), dispatch(left_.get())},
       DISP_E_TYPEMISMATCH, C::kRefused, 0},
  });
}

}  // namespace
}  // namespace gv::test
