// Builds a complete new dBase table through shapelib in memory, then saves
// it over its target through a temporary file and rename, so that a failure
// at any step leaves the target as it was. Every shapelib result is checked:
// a write shapelib refuses, an error it reports or an allocation that fails
// makes the build fail.
//
// Values follow shapelib's rules: numbers right-aligned in the column width
// in fixed notation with the column's decimals, text and numbers too wide
// for their column cut to its width (text never inside a UTF-8 character
// when the table is UTF-8). Column widths are 1 to 255 (shapelib's limit).
#pragma once

#include <shapefil.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dbf_file.h"
#include "field_kind.h"
#include "shapelib_io.h"

namespace gv::table::dbase {

class DbfBuilder {
 public:
  explicit DbfBuilder(const TextStorage& storage);
  ~DbfBuilder();
  DbfBuilder(const DbfBuilder&) = delete;
  DbfBuilder& operator=(const DbfBuilder&) = delete;

  // A 'C' column for String, else an 'N' column with decimals (0 unless the
  // caller asks for them). The name is cut to 10 bytes.
  bool addField(const std::string& nameUtf8, FieldKind kind, int width, int decimals);
  bool writeText(int record, int field, std::string_view utf8);
  bool writeInteger(int record, int field, std::int32_t value);
  bool writeDouble(int record, int field, double value);
  // The number of records of a table without fields: each is its deletion
  // flag alone (shapelib cannot write a record without a field).
  void setBareRecords(int count) { bareRecords_ = count; }

  // Completes the table and saves it as path, with withCodePageFile also
  // its .cpg beside it when the storage has one. With a descriptor the saved
  // table stays open and *descriptor receives it.
  bool save(const std::string& path, bool withCodePageFile, int* descriptor = nullptr);

  int fieldCount() const { return static_cast<int>(widths_.size()); }

 private:
  bool healthy() const;
  bool addBareRecords();
  bool writeNumber(int record, int field, double value);

  TextStorage storage_;
  MemoryFile memory_;
  DBFHandle handle_ = nullptr;
  unsigned messagesAtStart_ = 0;
  bool failed_ = false;
  int bareRecords_ = 0;
  std::vector<int> widths_;
  std::vector<int> decimals_;
};

}  // namespace gv::table::dbase
