/*
 * Checks conversions between VARIANT types through VariantChangeType, largely with tables of
 * source, target type, expected result and expected value. num and text build both the sources and
 * the expected values, and check runs a row into a variant that already holds text, which shows
 * replacement on success and no change on failure. valueOf turns the actual and the expected value
 * into strings, so one comparison serves numbers, dates and text alike. Separate tests cover what
 * a row cannot express: round trips, by-reference sources, conversion in place and interface
 * reference counts.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "counted_object.h"
#include "gv/platform/variant.h"

namespace gv::platform {
namespace {

using testing::CountedObject;

// Builds a variant with the given tag from one double, which keeps the table rows uniform. A
// double holds every 32-bit integer exactly, so no integer is altered on the way in. The value
// must fit the chosen field, because an out-of-range cast from double to an integer is undefined.
// A type without a case gets its tag and no value, which is how nullValue makes a VT_NULL.
Variant num(VARTYPE vt, double value) {
  VARIANT raw;
  VariantInit(&raw);
  raw.vt = vt;
  switch (vt) {
    // Plain char may be unsigned, and casting -128 straight to it would then be undefined; signed
    // char can hold the value on every platform.
    case VT_I1: raw.cVal = static_cast<char>(static_cast<signed char>(value)); break;
    case VT_UI1: raw.bVal = static_cast<BYTE>(value); break;
    case VT_I2: raw.iVal = static_cast<SHORT>(value); break;
    case VT_UI2: raw.uiVal = static_cast<USHORT>(value); break;
    case VT_I4: raw.lVal = static_cast<LONG>(value); break;
    case VT_INT: raw.intVal = static_cast<INT>(value); break;
    case VT_UI4: raw.ulVal = static_cast<ULONG>(value); break;
    case VT_UINT: raw.uintVal = static_cast<UINT>(value); break;
    // Rounding to float happens here, before any conversion under test: 16777217 is 2^24 + 1,
    // which a float cannot hold, so the variant starts out as 16777216.
    case VT_R4: raw.fltVal = static_cast<FLOAT>(value); break;
    case VT_R8: raw.dblVal = value; break;
    case VT_DATE: raw.date = value; break;
    case VT_BOOL: raw.boolVal = static_cast<VARIANT_BOOL>(value); break;
    // Failure codes are negative 32-bit numbers, and they pass through double unchanged.
    case VT_ERROR: raw.scode = static_cast<SCODE>(value); break;
    default: break;
  }
  return Variant::attach(raw);
}

Variant text(std::string_view utf8) { return Variant::fromText(utf8); }
Variant none() { return Variant(); }
Variant nullValue() { return num(VT_NULL, 0); }

// The value of a converted variant, as text that shows every bit that matters.
std::string valueOf(const VARIANT& v) {
  switch (v.vt) {
    // The cast fixes the sign, so the byte 0x80 prints as -128 even where plain char is unsigned.
    case VT_I1: return std::to_string(static_cast<signed char>(v.cVal));
    case VT_UI1: return std::to_string(v.bVal);
    case VT_I2: return std::to_string(v.iVal);
    case VT_UI2: return std::to_string(v.uiVal);
    case VT_I4: return std::to_string(v.lVal);
    case VT_INT: return std::to_string(v.intVal);
    case VT_UI4: return std::to_string(v.ulVal);
    case VT_UINT: return std::to_string(v.uintVal);
    case VT_BOOL: return std::to_string(v.boolVal);
    case VT_ERROR: return std::to_string(v.scode);
    // The quotes keep the text 42 apart from the number 42, and empty text apart from a variant
    // with no value.
    case VT_BSTR: return "\"" + bstrToUtf8(v.bstrVal) + "\"";
    case VT_R4:
    case VT_R8:
    case VT_DATE: {
      char buffer[64];
      // Without a precision, to_chars gives the shortest text that reads back to the same value,
      // so equal strings mean equal numbers. R4 needs the float overload: 0.1f widened to double
      // would print as 0.10000000149011612.
      auto end = v.vt == VT_R4 ? std::to_chars(buffer, buffer + 64, v.fltVal).ptr
                               : std::to_chars(buffer, buffer + 64, v.vt == VT_R8 ? v.dblVal : v.date).ptr;
      return std::string(buffer, end);
    }
    // Types with no printable value all come out alike here, so check compares the type tags
    // separately.
    default: return "";
  }
}

// One table row: a source, the type asked for and the outcome. expected is not read unless result
// is S_OK, so failing rows put none() there.
struct Case {
  const char* name;
  Variant source;
  VARTYPE target;
  HRESULT result;
  Variant expected;  // with S_OK
};

// Runs one row. out starts as text, so a failed conversion can be seen to leave the destination
// alone, and a successful one has to replace a value that owns memory.
void check(const Case& c) {
  SCOPED_TRACE(c.name);
  Variant out = text("untouched");
  HRESULT hr = VariantChangeType(out.get(), c.source.get(), 0, c.target);
  EXPECT_EQ(hr, c.result);
  if (c.result == S_OK) {
    EXPECT_EQ(out.type(), c.expected.type());
    EXPECT_EQ(valueOf(*out.get()), valueOf(*c.expected.get()));
  } else {
    EXPECT_EQ(valueOf(*out.get()), "\"untouched\"");
  }
}

// Reals are rounded first, with ties going to the even neighbour, and the range is checked
// afterwards. So 2147483647.4 becomes the largest I4, 2147483647.5 goes up to 2147483648 and
// overflows, and -2147483648.5 goes to the even -2147483648 and fits.
TEST(VariantChangeType, BetweenNumbers) {
  // NaN compares false with everything, so a range check that asks whether the value is below the
  // minimum or above the maximum would let it through to the cast. It has to end as an overflow,
  // as infinity does.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Booleans have rules of their own. VARIANT_TRUE is -1 and becomes 255 as UI1, its low byte,
  // whereas an I2 of -1 overflows as UI2. In the other direction 0.1 is true, so the value is
  // compared with zero before any rounding could turn it into 0. Dates are limited more tightly
  // than the double that stores them: 3e6 days lies beyond the year 9999 and -700000 before the
  // year 100, so both overflow.
  const Case cases[] = {
      {"2.5 rounds to even", num(VT_R8, 2.5), VT_I4, S_OK, num(VT_I4, 2)},
      {"3.5 rounds to even", num(VT_R8, 3.5), VT_I4, S_OK, num(VT_I4, 4)},
      {"-2.5 rounds to even", num(VT_R8, -2.5), VT_I4, S_OK, num(VT_I4, -2)},
      {"-3.5 rounds to even", num(VT_R8, -3.5), VT_I2, S_OK, num(VT_I2, -4)},
      {"below a half", num(VT_R8, 2.4999999), VT_I4, S_OK, num(VT_I4, 2)},
      {"above a half", num(VT_R8, 2.5000001), VT_I4, S_OK, num(VT_I4, 3)},
      {"R4 half", num(VT_R4, 0.5), VT_UI1, S_OK, num(VT_UI1, 0)},
      {"largest I4 after rounding", num(VT_R8, 2147483647.4), VT_I4, S_OK, num(VT_I4, 2147483647)},
      {"rounds past I4", num(VT_R8, 2147483647.5), VT_I4, DISP_E_OVERFLOW, none()},
      {"smallest I4 after rounding", num(VT_R8, -2147483648.5), VT_I4, S_OK, num(VT_I4, -2147483648.0)},
      {"NaN to integer", num(VT_R8, nan), VT_I4, DISP_E_OVERFLOW, none()},
      {"infinity to integer", num(VT_R8, inf), VT_UI4, DISP_E_OVERFLOW, none()},
      {"I4 past I2", num(VT_I4, 32768), VT_I2, DISP_E_OVERFLOW, none()},
      {"I4 to I2 at the edge", num(VT_I4, -32768), VT_I2, S_OK, num(VT_I2, -32768)},
      {"I4 to UI1 at the edge", num(VT_I4, 255), VT_UI1, S_OK, num(VT_UI1, 255)},
      {"I4 past UI1", num(VT_I4, 256), VT_UI1, DISP_E_OVERFLOW, none()},
      {"negative to UI4", num(VT_I4, -1), VT_UI4, DISP_E_OVERFLOW, none()},
      {"negative to UI2", num(VT_I2, -1), VT_UI2, DISP_E_OVERFLOW, none()},
      {"UI4 past I4", num(VT_UI4, 4294967295.0), VT_I4, DISP_E_OVERFLOW, none()},
      {"UI4 to R8", num(VT_UI4, 4294967295.0), VT_R8, S_OK, num(VT_R8, 4294967295.0)},
      {"I4 past I1", num(VT_I4, -129), VT_I1, DISP_E_OVERFLOW, none()},
      {"I4 to I1 at the edge", num(VT_I4, -128), VT_I1, S_OK, num(VT_I1, -128)},
      {"UI1 past I1", num(VT_UI1, 200), VT_I1, DISP_E_OVERFLOW, none()},
      {"I1 to I2", num(VT_I1, -5), VT_I2, S_OK, num(VT_I2, -5)},
      {"UINT past INT", num(VT_UINT, 3000000000.0), VT_INT, DISP_E_OVERFLOW, none()},
      {"INT to UINT negative", num(VT_INT, -5), VT_UINT, DISP_E_OVERFLOW, none()},
      {"UI2 to INT", num(VT_UI2, 65535), VT_INT, S_OK, num(VT_INT, 65535)},
      {"R8 past R4", num(VT_R8, 1e300), VT_R4, DISP_E_OVERFLOW, none()},
      {"R8 to R4", num(VT_R8, 0.1), VT_R4, S_OK, num(VT_R4, 0.1)},
      {"R4 to R8 exactly", num(VT_R4, 0.1), VT_R8, S_OK, num(VT_R8, static_cast<double>(0.1f))},
      {"true is -1", num(VT_BOOL, VARIANT_TRUE), VT_I4, S_OK, num(VT_I4, -1)},
      {"true truncates to UI1", num(VT_BOOL, VARIANT_TRUE), VT_UI1, S_OK, num(VT_UI1, 255)},
      {"true to R8", num(VT_BOOL, VARIANT_TRUE), VT_R8, S_OK, num(VT_R8, -1)},
      {"false to I2", num(VT_BOOL, VARIANT_FALSE), VT_I2, S_OK, num(VT_I2, 0)},
      {"nonzero is true", num(VT_I4, 5), VT_BOOL, S_OK, num(VT_BOOL, VARIANT_TRUE)},
      {"fraction is true", num(VT_R8, 0.1), VT_BOOL, S_OK, num(VT_BOOL, VARIANT_TRUE)},
      {"zero is false", num(VT_R8, 0.0), VT_BOOL, S_OK, num(VT_BOOL, VARIANT_FALSE)},
      {"R8 to DATE", num(VT_R8, 45000.5), VT_DATE, S_OK, num(VT_DATE, 45000.5)},
      {"R8 past the last date", num(VT_R8, 3e6), VT_DATE, DISP_E_OVERFLOW, none()},
      {"R8 before the first date", num(VT_R8, -700000), VT_DATE, DISP_E_OVERFLOW, none()},
      {"DATE rounds to I4", num(VT_DATE, 1.75), VT_I4, S_OK, num(VT_I4, 2)},
      {"DATE to R8", num(VT_DATE, 46376.25), VT_R8, S_OK, num(VT_R8, 46376.25)},
      {"empty to I4", none(), VT_I4, S_OK, num(VT_I4, 0)},
      {"empty to R8", none(), VT_R8, S_OK, num(VT_R8, 0)},
      {"empty to BOOL", none(), VT_BOOL, S_OK, num(VT_BOOL, VARIANT_FALSE)},
  };
  for (const Case& c : cases) check(c);
}

// Outer blanks are dropped, and what remains must be one complete number; anything left over is a
// type mismatch, not a partial result. Integers accept fractions and exponents too, so 2.5 gives 2
// by the rounding to even and 1e3 gives 1000.
TEST(VariantChangeType, TextToNumber) {
  // Well-formed text outside the target's range is told apart by direction: 1e400 is too large and
  // overflows, while 1e-400 is too small and reads as 0. The limit is that of the target, so 1e39
  // overflows an R4 although a double could hold it. For VT_BOOL the words true and false are
  // accepted whatever their case, and numeric text is true unless it is zero; the words do not
  // count as numbers for other targets.
  const Case cases[] = {
      {"trimmed integer", text(" \t42 "), VT_I4, S_OK, num(VT_I4, 42)},
      {"negative", text("-17"), VT_I2, S_OK, num(VT_I2, -17)},
      {"plus sign", text("+8"), VT_I4, S_OK, num(VT_I4, 8)},
      {"fraction rounds", text("2.5"), VT_I4, S_OK, num(VT_I4, 2)},
      {"exponent", text("1e3"), VT_UI2, S_OK, num(VT_UI2, 1000)},
      {"real", text("1.5E-3"), VT_R8, S_OK, num(VT_R8, 0.0015)},
      {"R4 parsed as float", text("0.1"), VT_R4, S_OK, num(VT_R4, 0.1)},
      {"past I2", text("40000"), VT_I2, DISP_E_OVERFLOW, none()},
      {"past R8", text("1e400"), VT_R8, DISP_E_OVERFLOW, none()},
      {"past R4", text("1e39"), VT_R4, DISP_E_OVERFLOW, none()},
      {"underflow is zero", text("1e-400"), VT_R8, S_OK, num(VT_R8, 0.0)},
      {"not a number", text("abc"), VT_I4, DISP_E_TYPEMISMATCH, none()},
      {"trailing garbage", text("12abc"), VT_I4, DISP_E_TYPEMISMATCH, none()},
      {"inner space", text("1 2"), VT_I4, DISP_E_TYPEMISMATCH, none()},
      {"empty text", text(""), VT_R8, DISP_E_TYPEMISMATCH, none()},
      {"blank text", text("   "), VT_I4, DISP_E_TYPEMISMATCH, none()},
      {"decimal comma", text("1,5"), VT_R8, DISP_E_TYPEMISMATCH, none()},
      {"two signs", text("+-1"), VT_I4, DISP_E_TYPEMISMATCH, none()},
      {"hexadecimal", text("0x10"), VT_I4, DISP_E_TYPEMISMATCH, none()},
      {"non-ASCII digits", text("١٢"), VT_I4, DISP_E_TYPEMISMATCH, none()},
      {"True", text("True"), VT_BOOL, S_OK, num(VT_BOOL, VARIANT_TRUE)},
      {"TRUE", text(" TRUE "), VT_BOOL, S_OK, num(VT_BOOL, VARIANT_TRUE)},
      {"false", text("false"), VT_BOOL, S_OK, num(VT_BOOL, VARIANT_FALSE)},
      {"number as bool", text("-1"), VT_BOOL, S_OK, num(VT_BOOL, VARIANT_TRUE)},
      {"zero as bool", text("0"), VT_BOOL, S_OK, num(VT_BOOL, VARIANT_FALSE)},
      {"other word", text("yes"), VT_BOOL, DISP_E_TYPEMISMATCH, none()},
      {"true is no number", text("True"), VT_I4, DISP_E_TYPEMISMATCH, none()},
      {"no text to date", text("12/20/2026"), VT_DATE, DISP_E_TYPEMISMATCH, none()},
  };
  for (const Case& c : cases) check(c);
}

TEST(VariantChangeType, NumberToText) {
  // Reals print with as few digits as still identify the value within their own type, so 0.1 gives
  // 0.1 both as R4 and as R8, while 1/3 needs sixteen digits. A date counts days from 30 December
  // 1899 with the time of day as the fraction, so 46376.5 is noon on 20 December 2026.
  const Case cases[] = {
      {"I4", num(VT_I4, -42), VT_BSTR, S_OK, text("-42")},
      {"UI4", num(VT_UI4, 4294967295.0), VT_BSTR, S_OK, text("4294967295")},
      {"I1", num(VT_I1, -128), VT_BSTR, S_OK, text("-128")},
      {"UI1", num(VT_UI1, 200), VT_BSTR, S_OK, text("200")},
      {"R8 shortest", num(VT_R8, 0.1), VT_BSTR, S_OK, text("0.1")},
      {"R8 all digits", num(VT_R8, 1.0 / 3.0), VT_BSTR, S_OK, text("0.3333333333333333")},
      {"R8 integral", num(VT_R8, 2.0), VT_BSTR, S_OK, text("2")},
      {"R8 exponent", num(VT_R8, 1e20), VT_BSTR, S_OK, text("1E+20")},
      {"R4 shortest", num(VT_R4, 0.1), VT_BSTR, S_OK, text("0.1")},
      {"R4 of a double", num(VT_R4, 16777217.0), VT_BSTR, S_OK, text("16777216")},
      {"true", num(VT_BOOL, VARIANT_TRUE), VT_BSTR, S_OK, text("True")},
      {"false", num(VT_BOOL, VARIANT_FALSE), VT_BSTR, S_OK, text("False")},
      {"date", num(VT_DATE, 46376.5), VT_BSTR, S_OK, text("12/20/2026 12:00:00 PM")},
      {"date out of range", num(VT_DATE, 3e6), VT_BSTR, DISP_E_OVERFLOW, none()},
      {"empty", none(), VT_BSTR, S_OK, text("")},
  };
  for (const Case& c : cases) check(c);
}

TEST(VariantChangeType, NumberTextReadsBackTheSameValue) {
  // Values where digits are easily lost: 0.1 + 0.2 needs seventeen digits to differ from 0.3, and
  // DBL_MAX with its last digit rounded up would overflow on the way back. 1e-310 and 5e-324 are
  // subnormal but not zero, so the rule that underflow reads as 0 must not catch them.
  const double values[] = {0.1 + 0.2, 1e-310, DBL_MAX, -123456789.123, 5e-324, 1.0 / 7.0};
  for (double value : values) {
    Variant asText;
    // The temporary variant lives until the end of the full expression, so its pointer stays valid
    // for the whole call.
    ASSERT_EQ(VariantChangeType(asText.get(), num(VT_R8, value).get(), 0, VT_BSTR), S_OK);
    Variant back;
    ASSERT_EQ(VariantChangeType(back.get(), asText.get(), 0, VT_R8), S_OK) << valueOf(*asText.get());
    EXPECT_EQ(back.get()->dblVal, value) << valueOf(*asText.get());
  }
}

// Two kinds of refusal are kept apart. DISP_E_BADVARTYPE means the requested type can never be a
// result: VT_VARIANT, a reference or an unknown number. DISP_E_TYPEMISMATCH means the type is
// known but this source cannot become it. Converting to VT_EMPTY succeeds and drops the value.
TEST(VariantChangeType, ErrorNullAndBadTypes) {
  const Case cases[] = {
      {"error to itself", num(VT_ERROR, DISP_E_PARAMNOTFOUND), VT_ERROR, S_OK, num(VT_ERROR, DISP_E_PARAMNOTFOUND)},
      {"error to I4", num(VT_ERROR, DISP_E_PARAMNOTFOUND), VT_I4, DISP_E_TYPEMISMATCH, none()},
      {"error to text", num(VT_ERROR, DISP_E_PARAMNOTFOUND), VT_BSTR, DISP_E_TYPEMISMATCH, none()},
      {"I4 to error", num(VT_I4, 1), VT_ERROR, DISP_E_TYPEMISMATCH, none()},
      {"null to I4", nullValue(), VT_I4, DISP_E_TYPEMISMATCH, none()},
      {"null to text", nullValue(), VT_BSTR, DISP_E_TYPEMISMATCH, none()},
      {"I4 to null", num(VT_I4, 1), VT_NULL, DISP_E_TYPEMISMATCH, none()},
      {"anything to empty", num(VT_R8, 1.5), VT_EMPTY, S_OK, none()},
      {"to VT_VARIANT", num(VT_I4, 1), VT_VARIANT, DISP_E_BADVARTYPE, none()},
      {"to a reference", num(VT_I4, 1), VT_BYREF | VT_I4, DISP_E_BADVARTYPE, none()},
      {"to an unknown type", num(VT_I4, 1), 0x0777, DISP_E_BADVARTYPE, none()},
      {"text to interface", text("x"), VT_DISPATCH, DISP_E_TYPEMISMATCH, none()},
      {"number to array", num(VT_I4, 1), VT_ARRAY | VT_I4, DISP_E_TYPEMISMATCH, none()},
  };
  for (const Case& c : cases) check(c);
}

TEST(VariantChangeType, ByReferenceSourcesAreDereferenced) {
  LONG number = 7;
  VARIANT ref;
  VariantInit(&ref);
  ref.vt = VT_BYREF | VT_I4;
  // The reference borrows a local variable and owns nothing, so ref needs no clearing and can be
  // retagged below.
  ref.plVal = &number;
  Variant out;
  ASSERT_EQ(VariantChangeType(out.get(), &ref, 0, VT_BSTR), S_OK);
  EXPECT_EQ(bstrToUtf8(out.get()->bstrVal), "7");

  Variant inner = text("3.5");
  // Two steps are needed here: follow the reference to the inner variant, then parse the text 3.5
  // that it holds.
  ref.vt = VT_BYREF | VT_VARIANT;
  ref.pvarVal = inner.get();
  ASSERT_EQ(VariantChangeType(out.get(), &ref, 0, VT_R8), S_OK);
  EXPECT_EQ(out.get()->dblVal, 3.5);

  // Same type: the value is copied out of the reference, not the reference.
  ASSERT_EQ(VariantChangeType(out.get(), &ref, 0, VT_BSTR), S_OK);
  EXPECT_EQ(out.type(), VT_BSTR);
  // With a shared pointer, out and inner would both free the same string.
  EXPECT_NE(out.get()->bstrVal, inner.get()->bstrVal);
  EXPECT_EQ(bstrToUtf8(out.get()->bstrVal), "3.5");
}

TEST(VariantChangeType, InPlaceAndUnchangedOnFailure) {
  Variant v = text("12");
  // Source and destination are one variant, so the text has to be read before it is freed to make
  // room for the number.
  ASSERT_EQ(VariantChangeType(v.get(), v.get(), 0, VT_I4), S_OK);
  EXPECT_EQ(v.type(), VT_I4);
  EXPECT_EQ(v.get()->lVal, 12);

  Variant keep = text("keep");
  // Here the destination is also the only copy of the source, so nothing may be cleared until the
  // conversion has succeeded.
  EXPECT_EQ(VariantChangeType(keep.get(), keep.get(), 0, VT_I4), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(bstrToUtf8(keep.get()->bstrVal), "keep");

  // The Ex form takes a locale ahead of the flags. v still holds the I4 from above, which is
  // replaced.
  EXPECT_EQ(VariantChangeTypeEx(v.get(), text("1.5").get(), LOCALE_EN_US, 0, VT_R8), S_OK);
  EXPECT_EQ(v.get()->dblVal, 1.5);
}

TEST(VariantChangeType, InterfacesByQueryInterface) {
  CountedObject dispatchable;
  VARIANT unknown;
  VariantInit(&unknown);
  unknown.vt = VT_UNKNOWN;
  // Stored without an AddRef, so unknown must not be cleared. The counts below are the object's
  // own reference plus those the conversions take.
  unknown.punkVal = dispatchable.unknown();
  {
    Variant out;
    ASSERT_EQ(VariantChangeType(out.get(), &unknown, 0, VT_DISPATCH), S_OK);
    EXPECT_EQ(out.get()->pdispVal, static_cast<IDispatch*>(&dispatchable));
    EXPECT_EQ(dispatchable.count(), 2u);
    Variant back;
    ASSERT_EQ(VariantChangeType(back.get(), out.get(), 0, VT_UNKNOWN), S_OK);
    EXPECT_EQ(back.get()->punkVal, dispatchable.unknown());
    // One reference each for the object, out and back. The failed conversion that follows must
    // leave back with its reference, so that the block releases exactly two and the count returns
    // to 1.
    EXPECT_EQ(dispatchable.count(), 3u);
    EXPECT_EQ(VariantChangeType(back.get(), out.get(), 0, VT_I4), DISP_E_TYPEMISMATCH);
  }
  EXPECT_EQ(dispatchable.count(), 1u);

  // Built with false, this object does not offer IDispatch. The failed query is reported as a type
  // mismatch, and neither a reference nor a value is left in out.
  CountedObject plain(false);
  unknown.punkVal = plain.unknown();
  Variant out;
  EXPECT_EQ(VariantChangeType(out.get(), &unknown, 0, VT_DISPATCH), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(out.type(), VT_EMPTY);
  EXPECT_EQ(plain.count(), 1u);

  // An empty source becomes a null interface pointer that carries the requested type, so callers
  // must check the pointer and not just the tag.
  ASSERT_EQ(VariantChangeType(out.get(), Variant().get(), 0, VT_DISPATCH), S_OK);
  EXPECT_EQ(out.type(), VT_DISPATCH);
  EXPECT_EQ(out.get()->pdispVal, nullptr);
}

}  // namespace
}  // namespace gv::platform
