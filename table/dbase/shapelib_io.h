// shapelib's dBase functions over I/O of our own (its SAHooks): reading is
// bounded by the real length of one already opened regular file, and a new
// table is built in memory, so that the file layer decides where bytes go
// (saving through a temporary and rename) and nothing shapelib does can
// reach another file (DBFCreate on its own removes a .cpg beside the table).
// shapelib's error messages are collected instead of printed.
#pragma once

#include <shapefil.h>

#include <cstdint>
#include <string>

namespace gv::table::dbase {

// The bytes of a table shapelib writes.
struct MemoryFile {
  std::string bytes;
  bool failed = false;  // an allocation failed during a write
};

// DBFOpenLL over descriptor fd (which stays the caller's) of size bytes.
DBFHandle openTableOnDescriptor(int fd, std::uint64_t size);
// DBFCreateLL writing into file; no .cpg is made or removed.
DBFHandle createTableInMemory(MemoryFile& file);

// Counts shapelib's error reports on this thread, with the last text.
struct ShapelibMessages {
  unsigned count = 0;
  std::string last;
};
ShapelibMessages& shapelibMessages();

// Switches this thread to the C locale while it lives, so that shapelib's
// printf-formatted numbers always use a decimal point.
class ScopedCLocale {
 public:
  ScopedCLocale();
  ~ScopedCLocale();
  ScopedCLocale(const ScopedCLocale&) = delete;
  ScopedCLocale& operator=(const ScopedCLocale&) = delete;

 private:
  void* previous_;
};

}  // namespace gv::table::dbase
