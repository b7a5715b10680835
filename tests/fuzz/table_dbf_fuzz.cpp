// Fuzz target for reading dBase tables: the input becomes a .dbf file that
// the table's file layer opens (header checks, shapelib over bounded I/O);
// an input ending in "#cpg:" and up to 64 bytes has those bytes as its .cpg
// beside it instead. When the table opens, every cell is read as text and as
// a number, and the table is built again through shapelib in memory and
// saved with its .cpg, as applying edits does. Nothing may crash, read
// outside a buffer or hang, and the saved table must open again with the
// same fields and records.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "dbase/dbf_builder.h"
#include "dbase/dbf_file.h"
#include "fuzz_files.h"

using namespace gv::table::dbase;

namespace {

constexpr std::string_view kCodePageMark = "#cpg:";

const std::string& directory() {
  static const std::string dir = gv::fuzz::makeScratchDirectory();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = directory() + "/table.dbf", cpg = directory() + "/table.cpg";
  const std::string saved = directory() + "/saved.dbf";
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t mark = input.rfind(kCodePageMark);
  std::size_t tableSize = size;
  ::unlink(cpg.c_str());
  ::unlink((directory() + "/saved.cpg").c_str());
  if (mark != std::string_view::npos && size - mark - kCodePageMark.size() <= 64) {
    tableSize = mark;
    const std::string_view text = input.substr(mark + kCodePageMark.size());
    if (!gv::fuzz::writeInput(cpg, reinterpret_cast<const uint8_t*>(text.data()), text.size())) return 0;
  }
  if (!gv::fuzz::writeInput(path, data, tableSize)) return 0;
  DbfFile::Failure why;
  std::string detail;
  std::unique_ptr<DbfFile> file = DbfFile::open(path, why, detail);
  if (file) {
    DbfBuilder copy(file->textStorage());
    for (int i = 0; i < file->fieldCount(); ++i) {
      const ColumnInfo& column = file->column(i);
      copy.addField(column.name, column.kind, column.width, column.decimals);
    }
    // Large record counts are legal when the file holds them; a few
    // thousand cells show every path.
    const int records = std::min(file->recordCount(), 2000);
    for (int r = 0; r < records; ++r) {
      for (int i = 0; i < file->fieldCount(); ++i) {
        std::string text;
        double number = 0;
        if (!file->readText(r, i, text) || !file->readNumber(r, i, number)) std::abort();  // checked at open
        if (file->column(i).kind == FieldKind::String) {
          copy.writeText(r, i, text);
        } else {
          copy.writeDouble(r, i, number);
        }
      }
    }
    if (file->fieldCount() == 0) copy.setBareRecords(records);
    if (copy.save(saved, true)) {
      std::unique_ptr<DbfFile> back = DbfFile::open(saved, why, detail);
      // What this library writes it must read back whole.
      if (!back || back->fieldCount() != file->fieldCount() || back->recordCount() != records) std::abort();
    }
  }
  return 0;
}
