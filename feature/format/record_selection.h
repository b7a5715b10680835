// Selection over the records of open shapefile files: record bounds from
// the first 44 content bytes (kept in a cache that the owner clears when
// its files change), vertices from the whole record. Records that cannot
// be read take no part and their codes are collected for the caller to
// report once the selection has ended.
#pragma once

#include <cstdint>
#include <vector>

#include "format/selection.h"
#include "format/shape_files.h"

namespace gv::feature::format {

struct CachedBounds {
  enum State : std::uint8_t { Unknown, Eligible, Skipped, Failed } state = Unknown;
  std::int32_t type = 0;
  long code = 0;  // Failed: the code to report
  Box box;
};

class RecordSelection final : public SelectionSource {
 public:
  RecordSelection(const ShapeFiles& files, std::vector<CachedBounds>& cache);
  long count() override { return files_.count(); }
  bool bounds(long i, std::int32_t& type, Box& box) override;
  bool vertices(long i, std::vector<std::int32_t>& parts, std::vector<double>& xs, std::vector<double>& ys) override;
  const std::vector<long>& failures() const { return failed_; }

 private:
  void fill(long i, CachedBounds& c);

  const ShapeFiles& files_;
  std::vector<CachedBounds>& cache_;
  std::vector<unsigned char> content_;
  std::vector<long> failed_;
};

}  // namespace gv::feature::format
