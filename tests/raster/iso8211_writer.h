// A small ISO 8211 writer of the tests' own, for building SDTS transfers:
// one descriptive record from field definitions, then data records from
// field contents (each content gets its field terminator here). Numbers in
// leaders and directories are written with as many digits as they need.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace gv::test {

inline constexpr char kUT = '\x1f';
inline constexpr char kFT = '\x1e';

struct FieldSpec {
  std::string tag;
  std::string controls;  // "1600;&": structure, type, "00", printable graphics
  std::string name;
  std::string descriptor;  // labels ("MODN!RCID") or "*ELEVATION"
  std::string formats;     // "(A,I)" or "(B(16))"
};

// Texts joined by unit terminators: the variable subfields of one field.
inline std::string units(const std::vector<std::string>& values) {
  std::string out;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) out += kUT;
    out += values[i];
  }
  return out;
}

inline std::string bigEndian16(int value) {
  const auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(value));
  return std::string{static_cast<char>(v >> 8), static_cast<char>(v & 0xff)};
}

inline std::string bigEndianFloat(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return std::string{static_cast<char>(bits >> 24), static_cast<char>((bits >> 16) & 0xff),
                     static_cast<char>((bits >> 8) & 0xff), static_cast<char>(bits & 0xff)};
}

class Iso8211Writer {
 public:
  using Fields = std::vector<std::pair<std::string, std::string>>;  // tag, content

  explicit Iso8211Writer(const std::vector<FieldSpec>& specs) {
    Fields fields;
    fields.emplace_back("0000", std::string("0000;&") + "TEST.DDF" + kUT);
    for (const FieldSpec& s : specs) {
      fields.emplace_back(s.tag, s.controls + s.name + kUT + s.descriptor + kUT + s.formats);
    }
    bytes_ = record(fields, 'L');
  }

  // A data record; 'R' says that the records after it are field areas only
  // (append them with fieldArea()).
  void add(const Fields& fields, char leaderId = 'D') { bytes_ += record(fields, leaderId); }
  void fieldArea(const Fields& fields) {
    for (const auto& f : fields) bytes_ += f.second + kFT;
  }

  const std::string& bytes() const { return bytes_; }
  std::string& bytes() { return bytes_; }

  bool save(const std::string& path) const {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes_.data(), 1, bytes_.size(), f) == bytes_.size();
    return std::fclose(f) == 0 && ok;
  }

 private:
  static std::size_t digits(std::size_t n) {
    std::size_t d = 1;
    while (n >= 10) {
      n /= 10;
      ++d;
    }
    return d;
  }
  static std::string number(std::size_t n, std::size_t width) {
    std::string s = std::to_string(n);
    return std::string(width - s.size(), '0') + s;
  }

  static std::string record(const Fields& fields, char leaderId) {
    std::string area;
    std::vector<std::pair<std::size_t, std::size_t>> places;  // position, length
    for (const auto& f : fields) {
      const std::string content = f.second + kFT;
      places.emplace_back(area.size(), content.size());
      area += content;
    }
    std::size_t maxLength = 1, maxPosition = 1;
    for (const auto& p : places) {
      maxLength = std::max(maxLength, p.second);
      maxPosition = std::max(maxPosition, p.first);
    }
    const std::size_t lengthSize = digits(maxLength), positionSize = digits(maxPosition);
    std::string directory;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      directory += fields[i].first + number(places[i].second, lengthSize) +
                   number(places[i].first, positionSize);
    }
    directory += kFT;
    const std::size_t base = 24 + directory.size();
    const std::size_t length = base + area.size();
    std::string leader = number(length, 5);
    leader += leaderId == 'L' ? "3LE1 06" : std::string(" ") + leaderId + "     ";
    leader += number(base, 5) + "   " + std::to_string(lengthSize) + std::to_string(positionSize) +
              "04";
    return leader + directory + area;
  }

  std::string bytes_;
};

}  // namespace gv::test
