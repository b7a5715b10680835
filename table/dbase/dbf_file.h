// An open dBase table, read through shapelib over the file's real length.
// Before anything is read, the header is checked against the file: the
// header length, the record length against the field list, and the records
// the header promises against the bytes the file holds; a file that fails a
// check is refused rather than read as a shorter or empty table.
#pragma once

#include <shapefil.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "field_kind.h"
#include "text_encoding.h"

namespace gv::table::dbase {

struct ColumnInfo {
  std::string name;  // UTF-8, trailing blanks removed
  int width = 0;
  int decimals = 0;
  char dbaseType = 'C';
  FieldKind kind = FieldKind::String;
};

// How a table's text is stored: the encoding, the header's language byte,
// and the .cpg text when the table has one (written again beside a copy).
struct TextStorage {
  TextEncoding encoding;
  int languageByte = 0;
  bool hasCodePageFile = false;
  std::string codePageText;
};

class DbfFile {
 public:
  enum class Failure { None, NotRegular, Unreadable, NotATable };

  // Opens the table file path for reading. On failure, why and detail say
  // what was wrong.
  static std::unique_ptr<DbfFile> open(const std::string& path, Failure& why, std::string& detail);
  // Takes over fd, a table this library just wrote to path, with the text
  // storage it was written with.
  static std::unique_ptr<DbfFile> adopt(int fd, const std::string& path, const TextStorage& storage,
                                        std::string& detail);
  ~DbfFile();
  DbfFile(const DbfFile&) = delete;
  DbfFile& operator=(const DbfFile&) = delete;

  const std::string& path() const { return path_; }
  int recordCount() const { return records_; }
  int fieldCount() const { return static_cast<int>(columns_.size()); }
  const ColumnInfo& column(int i) const { return columns_[static_cast<std::size_t>(i)]; }
  const TextStorage& textStorage() const { return storage_; }

  // The cell's text, decoded and trimmed of leading and trailing blanks;
  // false when the record cannot be read (the file changed under us).
  bool readText(int record, int field, std::string& out);
  // The cell's text as a number (C atof rules).
  bool readNumber(int record, int field, double& out);

 private:
  DbfFile() = default;
  bool load(int fd, std::uint64_t size, std::string& detail);

  std::string path_;
  int fd_ = -1;
  DBFHandle handle_ = nullptr;
  int records_ = 0;
  std::vector<ColumnInfo> columns_;
  TextStorage storage_;
};

}  // namespace gv::table::dbase
