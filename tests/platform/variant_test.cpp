/*
 * Checks how a VARIANT is set up, cleared and copied, and who owns its content afterwards. Values
 * are built on VariantInit and passed through VariantCopy or VariantCopyInd; where text or arrays
 * must be duplicated, the pointers are compared, and in places the source is cleared before the
 * copy is read. After a refused copy the target is inspected, since it has to keep its old
 * content. The last test covers the owning class Variant.
 */
#include "gv/platform/variant.h"

#include <gtest/gtest.h>

#include <cstring>

#include "counted_object.h"

namespace gv::platform {
namespace {

using testing::CountedObject;

VARIANT emptyVariant() {
  VARIANT v;
  VariantInit(&v);
  return v;
}

// The returned VARIANT owns its BSTR, so whoever receives it has to clear it or hand it on.
VARIANT textVariant(std::string_view utf8) {
  VARIANT v = emptyVariant();
  v.vt = VT_BSTR;
  v.bstrVal = bstrFromUtf8(utf8);
  return v;
}

TEST(Variant, InitAndClear) {
  VARIANT v;
  // Junk in every byte means that VT_EMPTY below can only come from VariantInit.
  std::memset(&v, 0x5A, sizeof v);
  VariantInit(&v);
  EXPECT_EQ(v.vt, VT_EMPTY);
  v = textVariant("abc");
  EXPECT_EQ(VariantClear(&v), S_OK);
  EXPECT_EQ(v.vt, VT_EMPTY);
  // The value was just cleared and owns nothing, so overwriting the type tag leaks nothing.
  v.vt = 0x0777;
  EXPECT_EQ(VariantClear(&v), DISP_E_BADVARTYPE);
  v.vt = VT_VARIANT;  // only meaningful by reference
  EXPECT_EQ(VariantClear(&v), DISP_E_BADVARTYPE);
}

TEST(Variant, CopyDuplicatesText) {
  VARIANT source = textVariant("Grüße");
  VARIANT copy = textVariant("old content, freed by the copy");
  ASSERT_EQ(VariantCopy(&copy, &source), S_OK);
  ASSERT_EQ(copy.vt, VT_BSTR);
  EXPECT_NE(copy.bstrVal, source.bstrVal);
  // The source goes first: a copy that merely shared the pointer would now read freed memory.
  VariantClear(&source);
  EXPECT_EQ(bstrToUtf8(copy.bstrVal), "Grüße");
  VariantClear(&copy);

  VARIANT nullText = emptyVariant();
  nullText.vt = VT_BSTR;
  ASSERT_EQ(VariantCopy(&copy, &nullText), S_OK);
  EXPECT_EQ(copy.vt, VT_BSTR);
  // A null BSTR stays null and does not turn into an allocated empty string.
  EXPECT_EQ(copy.bstrVal, nullptr);
}

TEST(Variant, CopyDuplicatesArraysDeeply) {
  VARIANT source = emptyVariant();
  source.vt = VT_ARRAY | VT_BSTR;
  source.parray = SafeArrayCreateVector(VT_BSTR, 0, 2);
  // Index 1 is the second of the two elements, as the lower bound is 0.
  LONG index = 1;
  Bstr text("second");
  ASSERT_EQ(SafeArrayPutElement(source.parray, &index, text.get()), S_OK);

  VARIANT copy = emptyVariant();
  ASSERT_EQ(VariantCopy(&copy, &source), S_OK);
  EXPECT_EQ(copy.vt, VT_ARRAY | VT_BSTR);
  ASSERT_NE(copy.parray, source.parray);
  VariantClear(&source);
  Bstr got;
  ASSERT_EQ(SafeArrayGetElement(copy.parray, &index, got.out()), S_OK);
  EXPECT_EQ(got.utf8(), "second");
  EXPECT_EQ(VariantClear(&copy), S_OK);
}

TEST(Variant, LockedArrayIsNeitherClearedNorOverwritten) {
  VARIANT holder = emptyVariant();
  holder.vt = VT_ARRAY | VT_I4;
  holder.parray = SafeArrayCreateVector(VT_I4, 0, 1);
  // Kept aside to show later that the refused calls did not swap the array.
  SAFEARRAY* array = holder.parray;
  ASSERT_EQ(SafeArrayLock(array), S_OK);
  EXPECT_EQ(VariantClear(&holder), DISP_E_ARRAYISLOCKED);
  VARIANT text = textVariant("x");
  // Overwriting has to release the old array first, and the lock forbids that, so the copy fails
  // before holder changes.
  EXPECT_EQ(VariantCopy(&holder, &text), DISP_E_ARRAYISLOCKED);
  EXPECT_EQ(holder.vt, VT_ARRAY | VT_I4);
  EXPECT_EQ(holder.parray, array);
  ASSERT_EQ(SafeArrayUnlock(array), S_OK);
  EXPECT_EQ(VariantClear(&holder), S_OK);
  VariantClear(&text);
}

TEST(Variant, CopyAndClearCountInterfaceReferences) {
  CountedObject object;
  VARIANT source = emptyVariant();
  source.vt = VT_DISPATCH;
  // Assigned without AddRef: source borrows the object's first reference. That is why the count
  // reads 2 after one copy, and why source is retagged below without being cleared.
  source.pdispVal = &object;
  VARIANT copy = emptyVariant();
  ASSERT_EQ(VariantCopy(&copy, &source), S_OK);
  EXPECT_EQ(object.count(), 2u);
  EXPECT_EQ(copy.pdispVal, &object);
  VariantClear(&copy);
  EXPECT_EQ(object.count(), 1u);

  source.vt = VT_UNKNOWN;
  source.punkVal = nullptr;  // a null interface copies as null
  ASSERT_EQ(VariantCopy(&copy, &source), S_OK);
  EXPECT_EQ(copy.vt, VT_UNKNOWN);
  EXPECT_EQ(copy.punkVal, nullptr);
}

TEST(Variant, FailedCopyLeavesTargetAsItWas) {
  VARIANT target = textVariant("keep");
  VARIANT bad = emptyVariant();
  // VariantCopy has to reject this type before it frees the target's text, or "keep" would be
  // lost.
  bad.vt = VT_BSTR | 0x1000;
  EXPECT_EQ(VariantCopy(&target, &bad), DISP_E_BADVARTYPE);
  EXPECT_EQ(bstrToUtf8(target.bstrVal), "keep");
  VariantClear(&target);
}

TEST(Variant, ByReferenceFormsOwnNothing) {
  BSTR text = SysAllocString(u"owned by the caller");
  VARIANT ref = emptyVariant();
  ref.vt = VT_BYREF | VT_BSTR;
  ref.pbstrVal = &text;
  VARIANT copy = emptyVariant();
  ASSERT_EQ(VariantCopy(&copy, &ref), S_OK);
  EXPECT_EQ(copy.vt, VT_BYREF | VT_BSTR);
  EXPECT_EQ(copy.pbstrVal, &text);
  // Both variants point at the same caller's variable, so freeing through either would leave text
  // dangling, and freeing through both would be a double free.
  EXPECT_EQ(VariantClear(&copy), S_OK);
  EXPECT_EQ(VariantClear(&ref), S_OK);
  EXPECT_EQ(bstrView(text), u"owned by the caller");  // still alive (ASan would object)
  SysFreeString(text);
}

TEST(Variant, CopyIndTakesTheReferencedValue) {
  LONG number = 42;
  VARIANT ref = emptyVariant();
  ref.vt = VT_BYREF | VT_I4;
  ref.plVal = &number;
  VARIANT copy = emptyVariant();
  ASSERT_EQ(VariantCopyInd(&copy, &ref), S_OK);
  EXPECT_EQ(copy.vt, VT_I4);
  EXPECT_EQ(copy.lVal, 42);

  Bstr text("referenced");
  BSTR raw = text.get();
  ref.vt = VT_BYREF | VT_BSTR;
  ref.pbstrVal = &raw;
  ASSERT_EQ(VariantCopyInd(&copy, &ref), S_OK);
  EXPECT_EQ(copy.vt, VT_BSTR);
  EXPECT_NE(copy.bstrVal, raw);
  EXPECT_EQ(bstrToUtf8(copy.bstrVal), "referenced");

  CountedObject object;
  IDispatch* dispatch = &object;
  ref.vt = VT_BYREF | VT_DISPATCH;
  ref.ppdispVal = &dispatch;
  // The target still holds the string from the step before; the copy replaces it with a counted
  // interface pointer.
  ASSERT_EQ(VariantCopyInd(&copy, &ref), S_OK);
  EXPECT_EQ(copy.vt, VT_DISPATCH);
  EXPECT_EQ(object.count(), 2u);
  VariantClear(&copy);
  EXPECT_EQ(object.count(), 1u);

  SAFEARRAY* array = SafeArrayCreateVector(VT_R8, 0, 3);
  ref.vt = VT_BYREF | VT_ARRAY | VT_R8;
  ref.pparray = &array;
  ASSERT_EQ(VariantCopyInd(&copy, &ref), S_OK);
  EXPECT_EQ(copy.vt, VT_ARRAY | VT_R8);
  EXPECT_NE(copy.parray, array);
  EXPECT_EQ(copy.parray->rgsabound[0].cElements, 3u);
  VariantClear(&copy);
  // Clearing copy released only its own duplicate, and ref owns nothing, so the original array is
  // destroyed by hand.
  SafeArrayDestroy(array);
}

TEST(Variant, CopyIndFollowsAReferenceToAVariant) {
  LONG number = 7;
  VARIANT inner = emptyVariant();
  inner.vt = VT_BYREF | VT_I4;
  inner.plVal = &number;
  VARIANT outer = emptyVariant();
  outer.vt = VT_BYREF | VT_VARIANT;
  outer.pvarVal = &inner;
  VARIANT copy = emptyVariant();
  // Two hops are resolved here: outer leads to inner, and inner's VT_BYREF | VT_I4 leads to
  // number, giving a plain 7.
  ASSERT_EQ(VariantCopyInd(&copy, &outer), S_OK);
  EXPECT_EQ(copy.vt, VT_I4);
  EXPECT_EQ(copy.lVal, 7);

  VARIANT outermost = emptyVariant();
  outermost.vt = VT_BYREF | VT_VARIANT;
  outermost.pvarVal = &outer;
  // One more VARIANT level is refused, and copy keeps the 7 from before.
  EXPECT_EQ(VariantCopyInd(&copy, &outermost), E_INVALIDARG);
  EXPECT_EQ(copy.lVal, 7);
}

TEST(Variant, OwnerCopiesAndAttaches) {
  Variant a = Variant::fromText("one");
  Variant b(a);
  EXPECT_NE(a.get()->bstrVal, b.get()->bstrVal);
  Variant c = Variant::fromLong(3);
  c = a;
  EXPECT_EQ(bstrToUtf8(c.get()->bstrVal), "one");
  VARIANT raw = textVariant("raw");
  Variant owner = Variant::attach(raw);
  // Attaching empties raw, which leaves the string with a single owner.
  EXPECT_EQ(raw.vt, VT_EMPTY);
  EXPECT_EQ(bstrToUtf8(owner.get()->bstrVal), "raw");
  EXPECT_EQ(Variant::missing().get()->scode, DISP_E_PARAMNOTFOUND);
}

}  // namespace
}  // namespace gv::platform
