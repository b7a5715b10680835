// The cells of a table's edit copy and the rules between automation values
// and dBase values: which VARIANTs a cell accepts, how wide a value is
// when written, and how each value is written to each column type.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dbase/dbf_builder.h"
#include "gv/platform/variant.h"
#include "gv/typelib/gvtable.h"

namespace gv::table::objects {

// One cell: absent (never written) or one VARIANT it owns. Moves leave the
// source absent and never throw, so rows can grow and shrink safely.
class Cell {
 public:
  Cell() { VariantInit(&value_); }
  Cell(Cell&& other) noexcept : value_(other.value_), present_(other.present_) {
    VariantInit(&other.value_);
    other.present_ = false;
  }
  Cell& operator=(Cell&& other) noexcept {
    if (this != &other) {
      VariantClear(&value_);
      value_ = other.value_;
      present_ = other.present_;
      VariantInit(&other.value_);
      other.present_ = false;
    }
    return *this;
  }
  Cell(const Cell&) = delete;
  Cell& operator=(const Cell&) = delete;
  ~Cell() { VariantClear(&value_); }

  bool present() const { return present_; }
  const VARIANT& value() const { return value_; }
  // Takes what value holds and leaves value VT_EMPTY.
  void take(VARIANT& value) {
    VariantClear(&value_);
    value_ = value;
    VariantInit(&value);
    present_ = true;
  }

 private:
  VARIANT value_;
  bool present_ = false;
};

// The value a cell stores for newVal: VT_I2 and VT_I4 (also by reference)
// as VT_I4, VT_R4 and VT_R8 (also by reference) as VT_R8, VT_BSTR (also by
// reference) as a copy, VT_DATE as its US-English text. False for any other
// type (and for a by-reference form without its target).
bool normaliseCellValue(const VARIANT& newVal, VARIANT& out);

// Decimals of a column as written: Precision for a double column, raised to
// at least 1; 0 for every other type.
int writtenDecimals(LONG type, LONG precision);

// The bytes a stored value takes in a column of the given type and
// precision: text in the table's encoding, an integer in decimal, a double
// in fixed notation with the column's decimals.
std::size_t displayLength(const VARIANT& value, LONG type, LONG precision, const dbase::TextEncoding& encoding);

// Writes value (VT_EMPTY for an absent cell) to a column of the given type:
//   string column: text as it is, VT_I4 in decimal, VT_R8 in fixed notation
//     with max(Precision, 0) decimals, anything else as empty text;
//   double column: text by C atof, VT_I4 and VT_R8 as they are, else 0.0;
//   any other column (integer, or a type the table does not know, written
//     as an integer column): text by C atoi, VT_I4 as it is, VT_R8
//     truncated toward zero (whole numbers beyond 32 bits included), else 0.
bool writeCell(dbase::DbfBuilder& builder, int record, int field, LONG type, LONG precision, const VARIANT& value);

}  // namespace gv::table::objects
