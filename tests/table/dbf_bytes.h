// dBase files byte by byte, for tests that need headers no writer would
// make: each count and length can be set on its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gv::test {

struct DbfColumn {
  std::string name;
  char type;
  int width, decimals;
};

struct DbfLayout {
  std::vector<DbfColumn> columns;
  std::vector<std::vector<std::string>> rows;  // cell bytes, padded to the width
  int languageByte = 0;
  // Header fields; -1 means "as the columns and rows say".
  long long records = -1;
  long long headerLength = -1;
  long long recordLength = -1;
};

inline void putLittle(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

inline std::string dbfBytes(const DbfLayout& l) {
  int recordLength = 1;
  for (const DbfColumn& c : l.columns) recordLength += c.width;
  const long long headerLength = l.headerLength >= 0 ? l.headerLength : 32 + 32 * static_cast<long long>(l.columns.size()) + 1;
  std::string out;
  out += '\x03';
  out += "\x7c\x01\x01";  // 2024-01-01
  putLittle(out, static_cast<std::uint64_t>(l.records >= 0 ? l.records : static_cast<long long>(l.rows.size())), 4);
  putLittle(out, static_cast<std::uint64_t>(headerLength), 2);
  putLittle(out, static_cast<std::uint64_t>(l.recordLength >= 0 ? l.recordLength : recordLength), 2);
  out.append(17, '\0');
  out += static_cast<char>(l.languageByte);
  out.append(2, '\0');
  for (const DbfColumn& c : l.columns) {
    std::string name = c.name.substr(0, 11);
    name.resize(11, '\0');
    out += name;
    out += c.type;
    out.append(4, '\0');
    out += static_cast<char>(c.width);
    out += static_cast<char>(c.decimals);
    out.append(14, '\0');
  }
  out += '\r';
  for (const auto& row : l.rows) {
    out += ' ';
    for (std::size_t i = 0; i < l.columns.size(); ++i) {
      std::string cell = i < row.size() ? row[i] : "";
      cell.resize(static_cast<std::size_t>(l.columns[i].width), ' ');
      out += cell;
    }
  }
  out += '\x1a';
  return out;
}

}  // namespace gv::test
