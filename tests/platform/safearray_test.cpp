/*
 * Exercises the C-style SAFEARRAY functions on one-dimensional arrays, from creation through
 * element access, locking, copying and resizing to destruction. The usual path creates a vector,
 * puts and gets elements under the array's own index numbering, and destroys the raw pointer by
 * hand. Ownership is observed from outside: string pointers are compared to show that a copy was
 * made, and a counted object shows how many references the slots hold. Calls that must fail are
 * checked for their error code, and several also for leaving the array as it was.
 */
#include "gv/platform/safearray.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "counted_object.h"
#include "gv/platform/variant.h"

namespace gv::platform {
namespace {

using testing::CountedObject;

TEST(SafeArray, CreatesEverySupportedElementType) {
  struct Case {
    VARTYPE vt;
    UINT size;
  };
  // Strings, interfaces and VARIANTs use sizeof because their size follows the platform's pointer
  // width; the other sizes are fixed.
  const Case cases[] = {{VT_I2, 2},          {VT_I4, 4},           {VT_R4, 4},       {VT_R8, 8},
                        {VT_BSTR, sizeof(BSTR)}, {VT_DISPATCH, sizeof(void*)}, {VT_UNKNOWN, sizeof(void*)},
                        {VT_VARIANT, sizeof(VARIANT)}, {VT_BOOL, 2}, {VT_UI1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vt);
    // Five elements from lower bound 1 end at 1 + 5 - 1 = 5.
    SAFEARRAY* array = SafeArrayCreateVector(c.vt, 1, 5);
    ASSERT_NE(array, nullptr);
    VARTYPE vt = 0;
    EXPECT_EQ(SafeArrayGetVartype(array, &vt), S_OK);
    EXPECT_EQ(vt, c.vt);
    EXPECT_EQ(SafeArrayGetDim(array), 1u);
    EXPECT_EQ(SafeArrayGetElemsize(array), c.size);
    LONG lower = 0, upper = 0;
    EXPECT_EQ(SafeArrayGetLBound(array, 1, &lower), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(array, 1, &upper), S_OK);
    EXPECT_EQ(lower, 1);
    EXPECT_EQ(upper, 5);
    void* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(array, &data), S_OK);
    // Fresh elements are zero bytes, which read as 0, a null string, a null interface or VT_EMPTY,
    // so slots that were never filled can be released like filled ones.
    const std::vector<unsigned char> zeros(5 * c.size, 0);
    EXPECT_EQ(std::memcmp(data, zeros.data(), zeros.size()), 0);
    EXPECT_EQ(SafeArrayUnaccessData(array), S_OK);
    EXPECT_EQ(SafeArrayDestroy(array), S_OK);
  }
}

TEST(SafeArray, RefusesWhatItCannotHold) {
  EXPECT_EQ(SafeArrayCreateVector(VT_DATE, 0, 1), nullptr);
  EXPECT_EQ(SafeArrayCreateVector(VT_EMPTY, 0, 1), nullptr);
  // Both bounds are valid by themselves; it is the second dimension that is refused.
  SAFEARRAYBOUND two[2] = {{2, 0}, {2, 0}};
  EXPECT_EQ(SafeArrayCreate(VT_I4, 2, two), nullptr);
  EXPECT_EQ(SafeArrayCreate(VT_I4, 1, nullptr), nullptr);
  // Counts whose upper bound leaves the LONG range are refused before any
  // allocation, so no size computation can wrap.
  EXPECT_EQ(SafeArrayCreateVector(VT_VARIANT, 0, 0xFFFFFFFFu), nullptr);
  // Counting from 0, this many elements would end at index 0x80000000, one past the largest LONG.
  EXPECT_EQ(SafeArrayCreateVector(VT_R8, 0, 0x80000001u), nullptr);
  EXPECT_EQ(SafeArrayCreateVector(VT_I4, std::numeric_limits<LONG>::max(), 2), nullptr);
  // A single element here is still valid, since its lower and upper bound are both the largest
  // LONG and its offset is 0.
  SAFEARRAY* last = SafeArrayCreateVector(VT_I4, std::numeric_limits<LONG>::max(), 1);
  ASSERT_NE(last, nullptr);
  LONG index = std::numeric_limits<LONG>::max();
  LONG value = 9;
  EXPECT_EQ(SafeArrayPutElement(last, &index, &value), S_OK);
  SafeArrayDestroy(last);
}

TEST(SafeArray, NumbersRoundTripAtTheirBounds) {
  // The valid indexes are -5, -4 and -3. The offset is the index less the lower bound, so -3 lands
  // on offset 2.
  SAFEARRAY* shorts = SafeArrayCreateVector(VT_I2, -5, 3);
  LONG first = -5, last = -3;
  SHORT value = -1234, got = 0;
  ASSERT_EQ(SafeArrayPutElement(shorts, &last, &value), S_OK);
  ASSERT_EQ(SafeArrayGetElement(shorts, &last, &got), S_OK);
  EXPECT_EQ(got, -1234);
  // This slot was never written. got still held -1234, so the 0 must come from the array.
  ASSERT_EQ(SafeArrayGetElement(shorts, &first, &got), S_OK);
  EXPECT_EQ(got, 0);
  SafeArrayDestroy(shorts);

  SAFEARRAY* reals = SafeArrayCreateVector(VT_R8, 0, 2);
  LONG one = 1;
  double real = 6.02214076e23, realOut = 0;
  ASSERT_EQ(SafeArrayPutElement(reals, &one, &real), S_OK);
  ASSERT_EQ(SafeArrayGetElement(reals, &one, &realOut), S_OK);
  EXPECT_EQ(realOut, real);
  void* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(reals, &data), S_OK);
  EXPECT_EQ(static_cast<double*>(data)[1], real);
  SafeArrayUnaccessData(reals);
  SafeArrayDestroy(reals);
}

TEST(SafeArray, BadIndexAndBadDimension) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_I4, 10, 2);
  LONG value = 1;
  // Valid indexes are 10 and 11, so 9 and 12 are the nearest misses. The smallest LONG less the
  // lower bound 10 does not fit in 32 bits, so an offset computed in LONG before the range check
  // would overflow.
  for (LONG index : {9, 12, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max()}) {
    EXPECT_EQ(SafeArrayPutElement(array, &index, &value), DISP_E_BADINDEX) << index;
    EXPECT_EQ(SafeArrayGetElement(array, &index, &value), DISP_E_BADINDEX) << index;
  }
  LONG bound = 0;
  // Dimensions are numbered from 1, so both 2 and 0 miss on a one-dimensional array.
  EXPECT_EQ(SafeArrayGetLBound(array, 2, &bound), DISP_E_BADINDEX);
  EXPECT_EQ(SafeArrayGetUBound(array, 0, &bound), DISP_E_BADINDEX);
  SafeArrayDestroy(array);

  SAFEARRAY* empty = SafeArrayCreateVector(VT_BSTR, 0, 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(SafeArrayGetUBound(empty, 1, &bound), S_OK);
  // Zero elements from 0 end at 0 + 0 - 1 = -1. The upper bound lies below the lower one, so even
  // index 0 is out of range.
  EXPECT_EQ(bound, -1);
  LONG zero = 0;
  BSTR text = nullptr;
  EXPECT_EQ(SafeArrayGetElement(empty, &zero, &text), DISP_E_BADINDEX);
  SafeArrayDestroy(empty);
}

TEST(SafeArray, LockedArrayIsNotDestroyedOrResized) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_I4, 0, 4);
  ASSERT_EQ(SafeArrayLock(array), S_OK);
  void* data = nullptr;
  // Access adds a lock of its own to the one taken above, so two releases are needed before the
  // array can be destroyed.
  ASSERT_EQ(SafeArrayAccessData(array, &data), S_OK);
  EXPECT_EQ(SafeArrayDestroy(array), DISP_E_ARRAYISLOCKED);
  SAFEARRAYBOUND bigger{8, 0};
  EXPECT_EQ(SafeArrayRedim(array, &bigger), DISP_E_ARRAYISLOCKED);
  // The refused resize left the count and the buffer address alone, so data is still usable.
  EXPECT_EQ(array->rgsabound[0].cElements, 4u);
  EXPECT_EQ(array->pvData, data);
  EXPECT_EQ(SafeArrayUnaccessData(array), S_OK);
  EXPECT_EQ(SafeArrayDestroy(array), DISP_E_ARRAYISLOCKED);  // still locked once
  EXPECT_EQ(SafeArrayUnlock(array), S_OK);
  // An unlock with no lock to match is reported and must not disturb the count: the destroy below
  // still succeeds.
  EXPECT_EQ(SafeArrayUnlock(array), E_UNEXPECTED);
  EXPECT_EQ(SafeArrayDestroy(array), S_OK);
}

TEST(SafeArray, TextElementsAreCopiedInAndOut) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, 2);
  LONG index = 0;
  {
    Bstr text("Zürich");
    // A string element is passed as the BSTR itself, not as the address of a variable, unlike the
    // numbers above.
    ASSERT_EQ(SafeArrayPutElement(array, &index, text.get()), S_OK);
  }  // the array holds its own copy
  Bstr replacement("Genève");
  ASSERT_EQ(SafeArrayPutElement(array, &index, replacement.get()), S_OK);  // frees the old one
  Bstr got;
  ASSERT_EQ(SafeArrayGetElement(array, &index, got.out()), S_OK);
  EXPECT_EQ(got.utf8(), "Genève");
  // Equal text at a different address: the read hands out a new string that the caller has to
  // free.
  EXPECT_NE(got.get(), replacement.get());

  SAFEARRAY* copy = nullptr;
  ASSERT_EQ(SafeArrayCopy(array, &copy), S_OK);
  SafeArrayDestroy(array);
  Bstr fromCopy;
  ASSERT_EQ(SafeArrayGetElement(copy, &index, fromCopy.out()), S_OK);
  EXPECT_EQ(fromCopy.utf8(), "Genève");
  // This slot was never filled, and its null string stays null through both the copy and the read.
  LONG second = 1;
  ASSERT_EQ(SafeArrayGetElement(copy, &second, fromCopy.out()), S_OK);
  EXPECT_EQ(fromCopy.get(), nullptr);
  SafeArrayDestroy(copy);
}

TEST(SafeArray, InterfaceElementsHoldReferences) {
  for (VARTYPE vt : {VT_UNKNOWN, VT_DISPATCH}) {
    SCOPED_TRACE(vt);
    CountedObject object;
    SAFEARRAY* array = SafeArrayCreateVector(vt, 0, 2);
    LONG index = 1;
    ASSERT_EQ(SafeArrayPutElement(array, &index, static_cast<IDispatch*>(&object)), S_OK);
    // One reference belongs to the object itself and one to the slot, so the put added its own
    // instead of taking over the caller's.
    EXPECT_EQ(object.count(), 2u);
    IUnknown* got = nullptr;
    ASSERT_EQ(SafeArrayGetElement(array, &index, &got), S_OK);
    EXPECT_EQ(got, object.unknown());
    EXPECT_EQ(object.count(), 3u);
    got->Release();
    SAFEARRAY* copy = nullptr;
    ASSERT_EQ(SafeArrayCopy(array, &copy), S_OK);
    // Releasing got went from 3 to 2, and the copy's filled slot took a reference of its own,
    // giving 3 again.
    EXPECT_EQ(object.count(), 3u);
    // A null interface is a valid element value: it empties the slot and releases what was there.
    ASSERT_EQ(SafeArrayPutElement(copy, &index, nullptr), S_OK);
    EXPECT_EQ(object.count(), 2u);
    SafeArrayDestroy(copy);
    SafeArrayDestroy(array);
    EXPECT_EQ(object.count(), 1u);
  }
}

TEST(SafeArray, VariantElementsAreDeepCopies) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, 3);
  LONG index = 2;
  Variant text = Variant::fromText("inside");
  ASSERT_EQ(SafeArrayPutElement(array, &index, text.get()), S_OK);
  // Left uninitialized, so the read must overwrite it and not try to clear an old value first.
  VARIANT got;
  ASSERT_EQ(SafeArrayGetElement(array, &index, &got), S_OK);
  Variant owned = Variant::attach(got);
  EXPECT_EQ(owned.type(), VT_BSTR);
  EXPECT_NE(owned.get()->bstrVal, text.get()->bstrVal);
  EXPECT_EQ(bstrToUtf8(owned.get()->bstrVal), "inside");

  // A VARIANT holding the array copies it, elements and all.
  VARIANT holder;
  VariantInit(&holder);
  holder.vt = VT_ARRAY | VT_VARIANT;
  holder.parray = array;
  // From here copy owns the array, which is why no SafeArrayDestroy follows.
  Variant copy = Variant::attach(holder);
  Variant second(copy);
  ASSERT_NE(second.get()->parray, array);
  ASSERT_EQ(SafeArrayGetElement(second.get()->parray, &index, &got), S_OK);
  EXPECT_EQ(bstrToUtf8(Variant::attach(got).get()->bstrVal), "inside");
}

TEST(SafeArray, BoolAndByteElements) {
  SAFEARRAY* flags = SafeArrayCreateVector(VT_BOOL, 0, 1);
  LONG index = 0;
  VARIANT_BOOL yes = VARIANT_TRUE, got = 0;
  ASSERT_EQ(SafeArrayPutElement(flags, &index, &yes), S_OK);
  ASSERT_EQ(SafeArrayGetElement(flags, &index, &got), S_OK);
  // VARIANT_TRUE is -1, so this compares all 16 bits and not merely that the value is nonzero.
  EXPECT_EQ(got, VARIANT_TRUE);
  SafeArrayDestroy(flags);

  SAFEARRAY* bytes = SafeArrayCreateVector(VT_UI1, 0, 3);
  BYTE byte = 0xAB, byteOut = 0;
  LONG last = 2;
  ASSERT_EQ(SafeArrayPutElement(bytes, &last, &byte), S_OK);
  ASSERT_EQ(SafeArrayGetElement(bytes, &last, &byteOut), S_OK);
  EXPECT_EQ(byteOut, 0xAB);
  // Elements lie one byte apart, so index 2 is data[2], and the slots before it are still zero.
  const BYTE* data = static_cast<const BYTE*>(bytes->pvData);
  EXPECT_EQ(data[0], 0);
  EXPECT_EQ(data[2], 0xAB);
  SafeArrayDestroy(bytes);
}

TEST(SafeArray, RedimKeepsWhatFitsAndReleasesTheRest) {
  CountedObject object;
  SAFEARRAY* array = SafeArrayCreateVector(VT_UNKNOWN, 0, 3);
  for (LONG i = 0; i < 3; ++i) ASSERT_EQ(SafeArrayPutElement(array, &i, object.unknown()), S_OK);
  // The object's own reference plus one for each of the three slots.
  EXPECT_EQ(object.count(), 4u);

  // One element with lower bound 1. Elements are kept by position, not by index: the first stays
  // and is renumbered from 0 to 1, and the other two are released, 4 - 2 = 2.
  SAFEARRAYBOUND smaller{1, 1};
  ASSERT_EQ(SafeArrayRedim(array, &smaller), S_OK);
  EXPECT_EQ(object.count(), 2u);
  LONG lower = 0, upper = 0;
  SafeArrayGetLBound(array, 1, &lower);
  SafeArrayGetUBound(array, 1, &upper);
  EXPECT_EQ(lower, 1);
  EXPECT_EQ(upper, 1);

  // Four elements from 1 give indexes 1 to 4. The kept object must still be first, and the added
  // slots must be null, because destroying the array releases whatever they hold.
  SAFEARRAYBOUND larger{4, 1};
  ASSERT_EQ(SafeArrayRedim(array, &larger), S_OK);
  IUnknown* got = nullptr;
  LONG index = 1;
  ASSERT_EQ(SafeArrayGetElement(array, &index, &got), S_OK);
  EXPECT_EQ(got, object.unknown());
  got->Release();
  index = 4;
  ASSERT_EQ(SafeArrayGetElement(array, &index, &got), S_OK);
  EXPECT_EQ(got, nullptr);

  // A second element would need an index past the largest LONG. The refusal comes before any
  // change, so the count stays at 4.
  SAFEARRAYBOUND tooMany{2, std::numeric_limits<LONG>::max()};
  EXPECT_EQ(SafeArrayRedim(array, &tooMany), E_INVALIDARG);
  EXPECT_EQ(array->rgsabound[0].cElements, 4u);
  SafeArrayDestroy(array);
  EXPECT_EQ(object.count(), 1u);
}

TEST(SafeArray, CopyOfNothingIsNothing) {
  // A non-null bogus value shows that the call writes null to its output and does not merely leave
  // it alone.
  SAFEARRAY* copy = reinterpret_cast<SAFEARRAY*>(0x1);
  EXPECT_EQ(SafeArrayCopy(nullptr, &copy), S_OK);
  EXPECT_EQ(copy, nullptr);
  EXPECT_EQ(SafeArrayDestroy(nullptr), S_OK);
}

}  // namespace
}  // namespace gv::platform
