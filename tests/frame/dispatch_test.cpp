// Calls through IDispatch, as a script makes them: names, positional and
// named arguments, optional arguments and defaults, by-reference arguments,
// property get/put/putref, and the DISP_E_* answers to bad calls.
#include <gtest/gtest.h>

#include <vector>

#include "gv/frame/errors.h"
#include "test_variants.h"
#include "widget_fixture.h"

namespace gv::test {
namespace {

using gv::platform::Bstr;
using gv::platform::Variant;

// Lets a test write a call as a script would: call() looks the name up through idOf() and passes
// the id on to Invoke. Tests that need a special argument layout fill DISPPARAMS themselves and
// use the numeric ids.
class DispatchTest : public WidgetTest {
 protected:
  DISPID idOf(const char16_t* name) {
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
    // returns a value. After a failed lookup the caller still goes on with the id it gets.
    EXPECT_EQ(widget->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_NEUTRAL, &id), S_OK) << "name lookup";
    return id;
  }
  // Positional arguments in natural order; they are reversed as Invoke wants.
  HRESULT call(const char16_t* name, WORD flags, std::vector<VARIANT> args, VARIANT* result,
               UINT* argError = nullptr) {
    // rgvarg holds the last argument first: Describe("a", 3) is sent as {3, "a"}. An argError of 0
    // therefore means the last argument written in the test.
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    // A put must name its new value DISPID_PROPERTYPUT, and named arguments come first in rgvarg.
    // Callers therefore pass the value last, and the reversal brings it to index 0. The id is a
    // local declared outside this block because params still points to it during Invoke.
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
      params.rgdispidNamedArgs = &put;
      params.cNamedArgs = 1;
    }
    return widget->Invoke(idOf(name), GUID_NULL, LOCALE_NEUTRAL, flags, &params, result, nullptr, argError);
  }
  // Handed to text() with each string argument and alive as long as the fixture. The tests never
  // free those argument strings themselves.
  std::vector<Bstr> keep;
};

TEST_F(DispatchTest, NamesAreCaseInsensitiveAndParametersHavePositions) {
  EXPECT_EQ(idOf(u"describe"), 6);
  EXPECT_EQ(idOf(u"LASTERRORCODE"), 1);
  // The first name is the member and the others are its parameters, whose ids are zero-based
  // positions: label is the fourth, so 3.
  LPOLESTR names[] = {const_cast<LPOLESTR>(u"Describe"), const_cast<LPOLESTR>(u"label"),
                      const_cast<LPOLESTR>(u"Nope")};
  DISPID ids[3];
  // One unknown name fails the whole lookup, yet the names that were found still get their ids.
  EXPECT_EQ(widget->GetIDsOfNames(GUID_NULL, names, 3, 0, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], 6);
  EXPECT_EQ(ids[1], 3);
  EXPECT_EQ(ids[2], DISPID_UNKNOWN);
  LPOLESTR unknown[] = {const_cast<LPOLESTR>(u"Frobnicate")};
  EXPECT_EQ(widget->GetIDsOfNames(GUID_NULL, unknown, 1, 0, ids), DISP_E_UNKNOWNNAME);
}

TEST_F(DispatchTest, OptionalArgumentsTakeTheirDefaults) {
  struct Case {
    std::vector<VARIANT> args;
    const char* expected;
  };
  // The expected text lists the five parameters in order. A missing argument keeps its place, so
  // in the third row "x" still reaches the fourth parameter while the second and third take 7 and
  // -1. In the last row 2.6 becomes 3, so conversion to an integer rounds, and an explicit 0 is
  // not mistaken for a missing argument.
  const Case cases[] = {
      {{text("a", keep)}, "a|7|-1|none|10"},
      {{text("a", keep), i4(3)}, "a|3|-1|none|10"},
      {{text("a", keep), missingArgument(), missingArgument(), text("x", keep)}, "a|7|-1|x|10"},
      {{text("a", keep), r8(2.6), i4(0), missingArgument(), r8(1)}, "a|3|0|none|5"},
  };
  for (const auto& c : cases) {
    Variant result;
    ASSERT_EQ(call(u"Describe", DISPATCH_METHOD, c.args, result.get()), S_OK);
    // Checked before bstrVal is read, as the value is a union and another type would make that
    // pointer meaningless.
    ASSERT_EQ(result.type(), VT_BSTR);
    EXPECT_EQ(gv::platform::bstrToUtf8(result.get()->bstrVal), c.expected);
  }
}

TEST_F(DispatchTest, NamedArgumentsGoToTheirParameters) {
  VARIANT args[2];
  args[0] = text("late", keep);  // named: Label (position 3)
  args[1] = text("n", keep);     // positional: Name
  DISPID named[] = {3};
  // Two arguments, one of them named: named[0] belongs to args[0], and what remains is positional.
  // Built by hand because call() can only name the value of a put. The two parameters between Name
  // and Label are left to their defaults.
  DISPPARAMS params{args, named, 2, 1};
  Variant result;
  ASSERT_EQ(widget->Invoke(6, GUID_NULL, 0, DISPATCH_METHOD, &params, result.get(), nullptr, nullptr), S_OK);
  EXPECT_EQ(gv::platform::bstrToUtf8(result.get()->bstrVal), "n|7|-1|late|10");
}

TEST_F(DispatchTest, BadCallsAreRefusedWithDispatchErrors) {
  Variant result;
  // Starts at 99 so that the 0 expected below must have been written by Invoke.
  UINT argError = 99;
  // The first parameter has no default, so an empty argument list can't be completed.
  EXPECT_EQ(call(u"Describe", DISPATCH_METHOD, {}, result.get()), DISP_E_PARAMNOTOPTIONAL);
  std::vector<VARIANT> tooMany(7, i4(1));
  // A valid first argument, so that the count is all that is wrong with this call.
  tooMany[0] = text("a", keep);
  EXPECT_EQ(call(u"Describe", DISPATCH_METHOD, tooMany, result.get()), DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(call(u"Describe", DISPATCH_METHOD, {text("a", keep), text("seven", keep)}, result.get(), &argError),
            DISP_E_TYPEMISMATCH);
  EXPECT_EQ(argError, 0u);  // rgvarg index: the last argument comes first
  VARIANT object;
  object.vt = VT_DISPATCH;
  object.pdispVal = nullptr;
  EXPECT_EQ(call(u"Work", DISPATCH_METHOD, {object}, result.get()), DISP_E_TYPEMISMATCH);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  EXPECT_EQ(widget->Invoke(77, GUID_NULL, 0, DISPATCH_METHOD, &none, result.get(), nullptr, nullptr),
            DISP_E_MEMBERNOTFOUND);
  // LastErrorCode has no put half.
  EXPECT_EQ(call(u"LastErrorCode", DISPATCH_PROPERTYPUT, {i4(1)}, nullptr), DISP_E_MEMBERNOTFOUND);
  // A number too large for the integer parameter is told apart from one of the wrong kind:
  // overflow, not type mismatch.
  EXPECT_EQ(call(u"Work", DISPATCH_METHOD, {r8(1e300)}, result.get()), DISP_E_OVERFLOW);
}

TEST_F(DispatchTest, ByReferenceArgumentsAreWrittenBack) {
  LONG a = 41;
  double b = 1.5;
  BSTR textOut = nullptr;
  VARIANT args[3];
  // Filled from the back, since args[2] is the member's first parameter.
  args[2].vt = VT_BYREF | VT_I4;
  args[2].plVal = &a;
  args[1].vt = VT_BYREF | VT_R8;
  args[1].pdblVal = &b;
  args[0].vt = VT_BYREF | VT_BSTR;
  args[0].pbstrVal = &textOut;
  DISPPARAMS params{args, nullptr, 3, 0};
  ASSERT_EQ(widget->Invoke(7, GUID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(a, 42);
  EXPECT_EQ(b, 3.0);
  EXPECT_EQ(gv::platform::bstrToUtf8(textOut), "swapped");
  // The member's string was stored straight into textOut, so it is the test's to free.
  SysFreeString(textOut);
}

TEST_F(DispatchTest, ByReferenceVariantsReceiveConvertedResults) {
  // Scripts pass VT_BYREF | VT_VARIANT for every by-reference argument.
  Variant va = Variant::fromShort(9), vb = Variant::fromText("2.25"), vt;
  VARIANT args[3];
  args[2].vt = VT_BYREF | VT_VARIANT;
  args[2].pvarVal = va.get();
  args[1].vt = VT_BYREF | VT_VARIANT;
  args[1].pvarVal = vb.get();
  args[0].vt = VT_BYREF | VT_VARIANT;
  args[0].pvarVal = vt.get();
  DISPPARAMS params{args, nullptr, 3, 0};
  ASSERT_EQ(widget->Invoke(7, GUID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr), S_OK);
  // The caller's variants take on the parameter's type, not the one they came with: the short 9
  // returns as a VT_I4 of 10, the text "2.25" as a VT_R8 of 4.5, and the empty variant as a
  // string.
  ASSERT_EQ(va.type(), VT_I4);
  EXPECT_EQ(va.get()->lVal, 10);
  ASSERT_EQ(vb.type(), VT_R8);
  EXPECT_EQ(vb.get()->dblVal, 4.5);
  ASSERT_EQ(vt.type(), VT_BSTR);
  EXPECT_EQ(gv::platform::bstrToUtf8(vt.get()->bstrVal), "swapped");
}

TEST_F(DispatchTest, InOutArraysAreChangedInPlace) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_R8, 0, 3);
  double* data;
  SafeArrayAccessData(array, reinterpret_cast<void**>(&data));
  data[0] = 1, data[1] = 2, data[2] = 3.5;
  SafeArrayUnaccessData(array);
  VARIANT arg;
  arg.vt = VT_BYREF | VT_ARRAY | VT_R8;
  arg.pparray = &array;
  DISPPARAMS params{&arg, nullptr, 1, 0};
  Variant result;
  ASSERT_EQ(widget->Invoke(9, GUID_NULL, 0, DISPATCH_METHOD, &params, result.get(), nullptr, nullptr), S_OK);
  // 1 + 2 + 3.5, summed before the member doubles the last element to 7.
  EXPECT_EQ(result.get()->dblVal, 6.5);
  // The array is opened again through the test's own pointer, which shows that the member worked
  // on this storage and not on a copy.
  SafeArrayAccessData(array, reinterpret_cast<void**>(&data));
  EXPECT_EQ(data[2], 7.0);
  SafeArrayUnaccessData(array);
  SafeArrayDestroy(array);
}

// Sum reads its array as doubles, trusting Invoke: an array that is not one
// well-formed dimension of doubles, whatever its tag says, must be refused
// before Sum runs (a short array read as doubles overflows the heap).
TEST_F(DispatchTest, ArraysThatAreNotWhatTheParameterDeclaresNeverReachTheMember) {
  SAFEARRAY* shorts = SafeArrayCreateVector(VT_I2, 0, 2);
  SAFEARRAY* doubles = SafeArrayCreateVector(VT_R8, 0, 2);
  ASSERT_TRUE(shorts && doubles);
  // Copies only the descriptor; pvData still points to the storage of doubles. The copies below do
  // the same, so none of them may be destroyed, and doubles has to outlive them all.
  SAFEARRAY forged = *doubles;  // a hand-made description over the same storage
  forged.cbElements = 2;
  SAFEARRAY twoDimensions = *doubles;
  twoDimensions.cDims = 2;
  SAFEARRAY noData = *doubles;
  noData.pvData = nullptr;
  SAFEARRAY lostFeatures = *doubles;  // BSTR elements claimed for double storage
  lostFeatures.vt = VT_BSTR;
  lostFeatures.cbElements = sizeof(BSTR);

  VARIANT inner;  // a script's VT_BYREF | VT_VARIANT holding a mistagged array
  inner.vt = VT_ARRAY | VT_R8;
  inner.parray = shorts;
  struct Case {
    const char* what;
    VARTYPE vt;
    SAFEARRAY* array;
    bool byReference;
    HRESULT expected;
  };
  // Two answers are told apart. A sound array of the wrong element type is a type mismatch,
  // whether or not its tag admits it, while a description that contradicts itself or is missing is
  // a bad variant type.
  const Case cases[] = {
      {"short array tagged double, by reference", VT_ARRAY | VT_R8, shorts, true, DISP_E_TYPEMISMATCH},
      {"short array tagged double, by value", VT_ARRAY | VT_R8, shorts, false, DISP_E_TYPEMISMATCH},
      {"short array tagged short", VT_ARRAY | VT_I2, shorts, true, DISP_E_TYPEMISMATCH},
      {"element size not that of its type", VT_ARRAY | VT_R8, &forged, true, DISP_E_BADVARTYPE},
      {"two dimensions", VT_ARRAY | VT_R8, &twoDimensions, false, DISP_E_BADVARTYPE},
      {"no storage", VT_ARRAY | VT_R8, &noData, true, DISP_E_BADVARTYPE},
      {"features not those of its type", VT_ARRAY | VT_R8, &lostFeatures, true, DISP_E_BADVARTYPE},
      {"null pparray", VT_ARRAY | VT_R8, nullptr, true, DISP_E_BADVARTYPE},
      {"mistagged array inside a by-reference variant", VT_BYREF | VT_VARIANT, nullptr, false,
       DISP_E_TYPEMISMATCH},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Invoke gets the address of this local in the by-reference rows, so a replaced array would
    // show up in the comparison at the end of the loop.
    SAFEARRAY* slot = c.array;
    VARIANT args[1];
    args[0].vt = c.byReference ? static_cast<VARTYPE>(VT_BYREF | c.vt) : c.vt;
    // Tested first because this row's type already carries VT_BYREF while its byReference is
    // false; the later branches would store the wrong pointer.
    if (c.vt == (VT_BYREF | VT_VARIANT)) {
      args[0].pvarVal = &inner;
    } else if (c.byReference) {
      // A null array in the table means that pparray itself is null. That differs from a valid
      // pparray pointing to a null array, which is accepted after the loop.
      args[0].pparray = c.array ? &slot : nullptr;
    } else {
      args[0].parray = c.array;
    }
    DISPPARAMS params{args, nullptr, 1, 0};
    Variant result;
    UINT argError = 99;
    EXPECT_EQ(widget->Invoke(9, GUID_NULL, 0, DISPATCH_METHOD, &params, result.get(), nullptr, &argError),
              c.expected);
    EXPECT_EQ(argError, 0u);  // the rgvarg index of the array
    EXPECT_EQ(slot, c.array);  // the caller's array is neither replaced nor destroyed
  }
  EXPECT_EQ(lastError(widget.get()), 0);  // Sum never ran
  // A null array is an array argument too: the member sees it and says so.
  SAFEARRAY* none = nullptr;
  VARIANT arg;
  arg.vt = VT_BYREF | VT_ARRAY | VT_R8;
  arg.pparray = &none;
  DISPPARAMS params{&arg, nullptr, 1, 0};
  Variant result;
  // Invoke reports only whether the call could be made. The member's own complaint is found in
  // LastErrorCode.
  EXPECT_EQ(widget->Invoke(9, GUID_NULL, 0, DISPATCH_METHOD, &params, result.get(), nullptr, nullptr), S_OK);
  EXPECT_EQ(lastError(widget.get()), gv::frame::kParameterWasNull);
  // Only the two arrays that were really created are destroyed, and only after the last use of the
  // descriptors sharing their storage.
  SafeArrayDestroy(shorts);
  SafeArrayDestroy(doubles);
}

TEST_F(DispatchTest, PropertiesWithArgumentsGetAndPut) {
  std::vector<VARIANT> at00 = {i4(0), i4(0)};
  Variant value = Variant::fromText("12.7");
  // Indices first, new value last, as call() expects for a put. The VARIANT is copied as a plain
  // struct and shares its string with value, which must stay alive through the call.
  std::vector<VARIANT> put = {i4(0), i4(0), *value.get()};
  ASSERT_EQ(call(u"Cell", DISPATCH_PROPERTYPUT, put, nullptr), S_OK);
  Variant got;
  // Both flags together, as script engines send them when the syntax doesn't tell a property read
  // from a method call.
  ASSERT_EQ(call(u"Cell", DISPATCH_PROPERTYGET | DISPATCH_METHOD, at00, got.get()), S_OK);
  ASSERT_EQ(got.type(), VT_BSTR);
  EXPECT_EQ(gv::platform::bstrToUtf8(got.get()->bstrVal), "12.7");
  // The member records its own failures; Invoke still succeeds.
  Variant outside;
  EXPECT_EQ(call(u"Cell", DISPATCH_PROPERTYGET, {i4(5), i4(0)}, outside.get()), S_OK);
  // 1 is the table's "Index Out of Bounds", recorded for index 5.
  EXPECT_EQ(lastError(widget.get()), 1);
}

TEST_F(DispatchTest, InterfaceValuedPropertiesAndEnums) {
  gv::platform::ComPtr<ITestWidget> other;
  ASSERT_TRUE(SUCCEEDED(gv::platform::createInstance("Gvtestalpha.gvTestWidget.1", other)));
  VARIANT arg;
  arg.vt = VT_DISPATCH;
  // Borrowed without a reference of its own; other keeps the object alive and arg must not be
  // cleared.
  arg.pdispVal = other.get();
  ASSERT_EQ(call(u"Partner", DISPATCH_PROPERTYPUTREF, {arg}, nullptr), S_OK);
  Variant got;
  ASSERT_EQ(call(u"Partner", DISPATCH_PROPERTYGET, {}, got.get()), S_OK);
  ASSERT_EQ(got.type(), VT_DISPATCH);
  // The two pointers have different interface types, so they are compared as plain addresses to
  // show that the very same object came back.
  EXPECT_EQ(static_cast<void*>(got.get()->pdispVal), static_cast<void*>(other.get()));

  // Enums have no variant type of their own: they go in and come back as VT_I4.
  ASSERT_EQ(call(u"Mode", DISPATCH_PROPERTYPUT, {i4(gvTestLoud)}, nullptr), S_OK);
  Variant mode;
  ASSERT_EQ(call(u"Mode", DISPATCH_PROPERTYGET, {}, mode.get()), S_OK);
  ASSERT_EQ(mode.type(), VT_I4);
  EXPECT_EQ(mode.get()->lVal, gvTestLoud);
}

TEST_F(DispatchTest, ResultsOfTheSystemAreOne) {
  Variant result;
  // Only the first argument is given and the others take their defaults. The success flag that
  // direct callers receive through a pointer arrives here as the result.
  ASSERT_EQ(call(u"Work", DISPATCH_METHOD, {i4(5)}, result.get()), S_OK);
  ASSERT_EQ(result.type(), VT_BOOL);
  EXPECT_EQ(result.get()->boolVal, 1);
}

}  // namespace
}  // namespace gv::test
