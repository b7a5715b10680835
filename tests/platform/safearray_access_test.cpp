// SafeArray (owning) and SafeArrayView (checked, locked access), and the
// check that keeps ill-formed or mistagged arrays from being walked.
#include "gv/platform/safearray_access.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace gv::platform {
namespace {

TEST(SafeArrayView, SpansTheElementsAndHoldsTheLockForItsLife) {
  const std::vector<double> values{1.5, 2.5, 4};
  SafeArray array = SafeArray::fromValues<double>(values);
  ASSERT_TRUE(array);
  EXPECT_EQ(array.elementType(), VT_R8);
  EXPECT_EQ(array.size(), 3u);
  {
    auto view = array.view<double>();
    ASSERT_TRUE(view);
    EXPECT_EQ(std::accumulate(view.begin(), view.end(), 0.0), 8.0);
    for (double& v : view) v *= 2;
    // Both raw calls are refused while the view holds its lock, so the buffer behind the view's
    // pointers can be neither freed nor moved.
    EXPECT_EQ(SafeArrayDestroy(array.get()), DISP_E_ARRAYISLOCKED);
    SAFEARRAYBOUND bigger{9, 0};
    EXPECT_EQ(SafeArrayRedim(array.get(), &bigger), DISP_E_ARRAYISLOCKED);
    auto moved = std::move(view);  // the lock moves with the view, once
    EXPECT_FALSE(view);
    // The loop doubled 1.5, 2.5 and 4 in place, so index 2 now holds 8.
    EXPECT_EQ(moved[2], 8.0);
  }
  // Two view objects end at the brace above, yet the count is exactly zero: the emptied one must
  // release nothing.
  EXPECT_EQ(array.get()->cLocks, 0u);
  const auto readOnly = array.view<const double>();
  EXPECT_EQ(readOnly[0], 3.0);
}

TEST(SafeArrayView, RefusesNullIllFormedAndOtherElementTypes) {
  SafeArray shorts = SafeArray::create(VT_I2, 4);
  SafeArray doubles = SafeArray::create(VT_R8, 4);
  // A shallow copy of the descriptor: pvData still points to the buffer that doubles owns, so
  // these stack copies must not be passed to SafeArrayDestroy.
  SAFEARRAY shrunkElements = *doubles.get();
  shrunkElements.cbElements = 4;
  SAFEARRAY twoDimensions = *doubles.get();
  twoDimensions.cDims = 2;
  SAFEARRAY unknownType = *doubles.get();
  // A DATE is 8 bytes like a double, so the element size cannot give this one away; the type
  // itself has to be refused.
  unknownType.vt = VT_DATE;
  struct Case {
    const char* what;
    SAFEARRAY* array;
    HRESULT status;
  };
  // A well-formed array of another type gives DISP_E_TYPEMISMATCH, while null or a descriptor that
  // fails the check gives DISP_E_BADVARTYPE.
  const Case cases[] = {{"null", nullptr, DISP_E_BADVARTYPE},
                        {"shorts read as doubles", shorts.get(), DISP_E_TYPEMISMATCH},
                        {"element size of another type", &shrunkElements, DISP_E_BADVARTYPE},
                        {"two dimensions", &twoDimensions, DISP_E_BADVARTYPE},
                        {"element type the arrays never hold", &unknownType, DISP_E_BADVARTYPE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SafeArrayView<double> view(c.array);
    EXPECT_FALSE(view);
    EXPECT_EQ(view.status(), c.status);
    EXPECT_TRUE(view.empty());
    // A refused view must leave no lock behind; the null case has no count to read.
    if (c.array) {
      EXPECT_EQ(c.array->cLocks, 0u);
    }
  }
  // VARIANT_BOOL and SHORT are one C++ type: the view names VT_BOOL.
  SafeArray flags = SafeArray::create(VT_BOOL, 2);
  EXPECT_FALSE((SafeArrayView<VARIANT_BOOL>(flags.get())));
  EXPECT_TRUE((SafeArrayView<VARIANT_BOOL, VT_BOOL>(flags.get())));
}

TEST(SafeArrayView, IndexesInTheClientsNumbering) {
  SafeArray array = SafeArray::create(VT_I4, 3, 1);
  ASSERT_TRUE(array);
  auto view = array.view<LONG>();
  EXPECT_EQ(view.lowerBound(), 1);
  EXPECT_FALSE(view.contains(0));
  EXPECT_TRUE(view.contains(3));
  EXPECT_FALSE(view.contains(4));
  // Index 3 less the lower bound 1 is offset 2, the last element. SafeArrayGetElement then finds
  // the value under the same number.
  view.at(3) = 7;
  LONG index = 3, got = 0;
  ASSERT_EQ(SafeArrayGetElement(array.get(), &index, &got), S_OK);
  EXPECT_EQ(got, 7);
}

TEST(SafeArray, OwnsCopiesAndHandsOver) {
  SafeArray texts = SafeArray::create(VT_BSTR, 2);
  LONG index = 1;
  Bstr word("word");
  ASSERT_EQ(SafeArrayPutElement(texts.get(), &index, word.get()), S_OK);
  SafeArray copy = SafeArray::copyOf(texts.get());
  ASSERT_TRUE(copy);
  // With the source gone, a string shared by both arrays would be dangling when the view reads it
  // below.
  texts.reset();
  EXPECT_FALSE(texts);
  // Declared after copy, so it is destroyed first and its lock is gone when copy frees the array.
  auto view = copy.view<BSTR>();
  ASSERT_TRUE(view);
  EXPECT_EQ(bstrToUtf8(view[1]), "word");

  // An ill-formed source is neither copied nor walked.
  SAFEARRAY forged = *copy.get();
  forged.fFeatures = 0;
  EXPECT_FALSE(SafeArray::copyOf(&forged));
  SAFEARRAY* raw = nullptr;
  EXPECT_EQ(SafeArrayCopy(&forged, &raw), E_INVALIDARG);
  EXPECT_EQ(raw, nullptr);

  // A VARIANT whose tag disagrees with its array is not copied either.
  VARIANT mistagged;
  // The array holds strings while the tag claims doubles. This VARIANT borrows the array and is
  // not cleared, since copy still owns it.
  mistagged.vt = VT_ARRAY | VT_R8;
  mistagged.parray = copy.get();
  VARIANT target;
  VariantInit(&target);
  EXPECT_EQ(VariantCopy(&target, &mistagged), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(target.vt, VT_EMPTY);

  SafeArray into;
  ASSERT_EQ(SafeArrayCopy(copy.get(), into.out()), S_OK);
  // After detach the caller owns the array and must destroy it by hand.
  SAFEARRAY* handed = into.detach();
  EXPECT_FALSE(into);
  EXPECT_EQ(SafeArrayDestroy(handed), S_OK);
  EXPECT_FALSE(SafeArray::create(VT_DATE, 1));
}

TEST(SafeArray, GivesItselfToAnInOutSlotReplacingWhatWasThere) {
  SAFEARRAY* slot = SafeArrayCreateVector(VT_R8, 0, 2);  // the caller's old array
  {
    SafeArrayView<double> reading(slot);  // still in use: it must stay
    SafeArray fresh = SafeArray::create(VT_R8, 5);
    // A refused transfer changes neither side: fresh still owns its array and slot keeps its two
    // elements.
    EXPECT_EQ(fresh.giveTo(slot), DISP_E_ARRAYISLOCKED);
    EXPECT_TRUE(fresh);
    EXPECT_EQ(slot->rgsabound[0].cElements, 2u);
  }
  // The view ended with the block and took its lock along, so the same transfer now goes through.
  SafeArray fresh = SafeArray::create(VT_R8, 5);
  ASSERT_EQ(fresh.giveTo(slot), S_OK);  // the old one is destroyed (ASan sees any leak)
  EXPECT_FALSE(fresh);
  EXPECT_EQ(slot->rgsabound[0].cElements, 5u);
  SafeArray none;
  ASSERT_EQ(none.giveTo(slot), S_OK);  // an empty wrapper leaves a null array
  EXPECT_EQ(slot, nullptr);
}

}  // namespace
}  // namespace gv::platform
