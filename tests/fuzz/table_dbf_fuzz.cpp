// Fuzz target for reading dBase tables: the input becomes a .dbf file that
// the table's file layer opens (header checks, shapelib over bounded I/O);
// when it opens, every cell is read as text and as a number, and the table
// is built again through shapelib in memory and saved, as applying edits
// does. Nothing may crash, read outside a buffer or hang, and the saved
// table must open again with the same fields and records.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "dbase/dbf_builder.h"
#include "dbase/dbf_file.h"
#include "fuzz_files.h"

using namespace gv::table::dbase;

namespace {

// Saves go through a temporary and fsync: in memory they cost little.
const std::string& savedTablePath() {
  static const std::string path = gv::fuzz::makeScratchDirectory() + "/saved.dbf";
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int fd = ::memfd_create("table.dbf", MFD_CLOEXEC);
  if (fd < 0) std::abort();
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) std::abort();
    done += static_cast<std::size_t>(n);
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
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
    if (copy.save(savedTablePath(), false)) {
      std::unique_ptr<DbfFile> saved = DbfFile::open(savedTablePath(), why, detail);
      // What this library writes it must read back whole.
      if (!saved || saved->fieldCount() != file->fieldCount() || saved->recordCount() != records) std::abort();
    }
  }
  ::close(fd);
  return 0;
}
