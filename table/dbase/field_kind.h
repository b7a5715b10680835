// The value type of a column as the table objects see it (the values of
// gvFieldType), and how dBase column types map to it.
#pragma once

namespace gv::table::dbase {

enum class FieldKind : int { String = 0, Integer = 1, Double = 2 };

// Numeric columns ('N', 'F' and 'D') read as Integer without decimals and
// as Double with them; every other column type reads as String.
inline FieldKind kindOfColumn(char dbaseType, int decimals) {
  if (dbaseType == 'N' || dbaseType == 'F' || dbaseType == 'D') return decimals > 0 ? FieldKind::Double : FieldKind::Integer;
  return FieldKind::String;
}

}  // namespace gv::table::dbase
