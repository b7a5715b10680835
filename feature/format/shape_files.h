// The open main and index files of a shapefile in disk mode: the index
// header and the record offsets are read once, records on demand with
// bounded reads over the main file's real length.
//
// Both files are opened for reading only: saves never write through these
// descriptors (they build new files beside the old ones), so a read-only
// shapefile opens like any other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "format/shape_record.h"

namespace gv::feature::format {

class ShapeFiles {
 public:
  ShapeFiles() = default;
  ~ShapeFiles() { close(); }
  ShapeFiles(const ShapeFiles&) = delete;
  ShapeFiles& operator=(const ShapeFiles&) = delete;

  // 0, 203 (main file) or 204 (index file); nothing is kept open on failure.
  // Only regular files open.
  long open(const std::string& shp, const std::string& shx);
  // Takes over two open descriptors (the files a save just wrote) with the
  // record offsets written there; the index header is read again.
  long adopt(int mainFd, int indexFd);
  void close();
  bool isOpen() const { return main_ >= 0 && index_ >= 0; }
  int mainDescriptor() const { return main_; }

  // Reads the index header and the record offsets: 0, or 206 when the
  // header's checks fail or its length field promises more records than the
  // file holds.
  long readIndex();

  std::int32_t type() const { return type_; }
  const Extents& bounds() const { return bounds_; }
  long count() const { return static_cast<long>(offsets_.size()); }

  // Record i's content (0..count-1): 0, or 205 when the record number is
  // neither i + 1 nor i or the record lies outside the main file. A record
  // whose content length is 0 or negative gives 0 and no bytes.
  long readContent(long i, std::vector<unsigned char>& content) const;
  // At most limit bytes from the start of record i's content (the type and
  // the box, for bounds): as readContent; *fullBytes receives the whole
  // content's length.
  long readContentStart(long i, std::size_t limit, std::vector<unsigned char>& content,
                        std::int64_t* fullBytes = nullptr) const;

 private:
  long locate(long i, std::int64_t& start, std::int64_t& bytes) const;
  // Reads size bytes of the main file at offset, through a window of the
  // file kept from the last read: records read in order (a save, a scan)
  // cost one system call per megabyte instead of two per record.
  bool readMain(std::int64_t offset, void* data, std::size_t size) const;

  int main_ = -1;
  int index_ = -1;
  std::int64_t mainSize_ = 0;
  std::int32_t type_ = 0;
  Extents bounds_;
  std::vector<std::int64_t> offsets_;  // bytes from the start of the main file
  mutable std::vector<unsigned char> window_;
  mutable std::int64_t windowStart_ = 0;
  mutable std::int64_t lastEnd_ = 100;  // where the last read ended (the first record follows the header)
  mutable int sequentialRun_ = 0;       // reads in a row that continued the one before
};

// Record i of files viewed in place (its bytes in content): 205 unless its
// type is null or the shapefile's type and its content holds what its
// counts promise. Shapes and the quick reads go through these checks
// (selection reads record bounds on its own).
long viewShape(const ShapeFiles& files, long i, std::int32_t shapefileType, std::vector<unsigned char>& content,
               RecordView& view);

// Record i of files as a whole shape, under viewShape's checks. content is
// scratch space, kept between calls to spare allocations.
long readShape(const ShapeFiles& files, long i, std::int32_t shapefileType, ShapeRecord& shape,
               std::vector<unsigned char>& content);
inline long readShape(const ShapeFiles& files, long i, std::int32_t shapefileType, ShapeRecord& shape) {
  std::vector<unsigned char> content;
  return readShape(files, i, shapefileType, shape, content);
}

}  // namespace gv::feature::format
