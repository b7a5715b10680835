// Builds main and index files byte by byte, so tests can hand the reader
// exactly the faults real files carry: lying length fields, records
// numbered from zero, offsets outside the file, counts that do not fit.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "test_support.h"

namespace gv::test {

class Bytes {
 public:
  Bytes& be(std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) data.push_back(static_cast<char>(v >> s));
    return *this;
  }
  Bytes& le(std::uint32_t v) {
    for (int s = 0; s <= 24; s += 8) data.push_back(static_cast<char>(v >> s));
    return *this;
  }
  Bytes& f64(double d) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, 8);
    for (int s = 0; s < 64; s += 8) data.push_back(static_cast<char>(bits >> s));
    return *this;
  }
  Bytes& add(const Bytes& other) {
    data += other.data;
    return *this;
  }
  std::string data;
};

// Record content helpers.
inline Bytes pointContent(double x, double y) { return Bytes().le(1).f64(x).f64(y); }
inline Bytes nullContent() { return Bytes().le(0); }
// A line or polygon (type) with the given part starts and XY vertices.
inline Bytes partsContent(std::int32_t type, const std::vector<std::int32_t>& parts,
                          const std::vector<std::pair<double, double>>& xy) {
  double x0 = xy.empty() ? 0 : xy[0].first, x1 = x0, y0 = xy.empty() ? 0 : xy[0].second, y1 = y0;
  for (auto [x, y] : xy) {
    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
  }
  Bytes b;
  b.le(static_cast<std::uint32_t>(type)).f64(x0).f64(y0).f64(x1).f64(y1);
  b.le(static_cast<std::uint32_t>(parts.size())).le(static_cast<std::uint32_t>(xy.size()));
  for (auto p : parts) b.le(static_cast<std::uint32_t>(p));
  for (auto [x, y] : xy) b.f64(x).f64(y);
  return b;
}

struct RawRecord {
  Bytes content;
  std::int32_t number = -1;   // -1: index + 1
  std::int32_t lengthWords = -1;  // -1: content size / 2
};

struct RawShapefile {
  std::int32_t type = 5;
  std::vector<RawRecord> records;
  std::int64_t indexLengthWords = -1;  // -1: 50 + 4 * records
  std::int64_t offsetShift = 0;        // added to every index offset (words)

  static Bytes header(std::int32_t type, std::uint32_t lengthWords) {
    Bytes h;
    h.be(9994);
    for (int i = 0; i < 5; ++i) h.be(0);
    h.be(lengthWords).le(1000).le(static_cast<std::uint32_t>(type));
    for (int i = 0; i < 8; ++i) h.f64(0);
    return h;
  }

  // Writes base.shp and base.shx (and an empty base.dbf when asked).
  void write(const std::string& base) const {
    Bytes body, index;
    std::uint32_t offset = 50;
    for (std::size_t i = 0; i < records.size(); ++i) {
      const RawRecord& r = records[i];
      const auto words = static_cast<std::uint32_t>(r.content.data.size() / 2);
      body.be(static_cast<std::uint32_t>(r.number >= 0 ? r.number : static_cast<std::int32_t>(i + 1)));
      body.be(r.lengthWords >= 0 ? static_cast<std::uint32_t>(r.lengthWords) : words);
      body.add(r.content);
      index.be(static_cast<std::uint32_t>(offset + offsetShift)).be(words);
      offset += 4 + words;
    }
    const auto shxWords = indexLengthWords >= 0 ? static_cast<std::uint32_t>(indexLengthWords)
                                                : static_cast<std::uint32_t>(50 + 4 * records.size());
    writeFile(base + ".shp", header(type, offset).data + body.data);
    writeFile(base + ".shx", header(type, shxWords).data + index.data);
  }
};

}  // namespace gv::test
