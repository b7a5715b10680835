// What shapelib's and GDAL's tools say about a shapefile: shpdump's shapes
// (vertices X Y Z M, part starts) and ogrinfo's report, for comparing with
// what the objects read and write.
#pragma once

#include <array>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace gv::test {

struct DumpedShape {
  std::string type;                          // "Polygon", "NullShape", ...
  std::vector<std::array<double, 4>> vertices;  // Z and M 0 where shpdump prints none
  std::vector<int> partStarts;
};

inline bool havePeerTool(const char* tool) {
  return runCommand(std::string("command -v ") + tool + " >/dev/null 2>&1") == 0;
}

// shpdump's reading of path: one entry per shape.
inline std::vector<DumpedShape> shpdump(const std::string& path) {
  std::string out;
  runCommand("shpdump '" + path + "' 2>&1", &out);
  std::vector<DumpedShape> shapes;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("Shape:", 0) == 0) {
      DumpedShape s;
      const auto open = line.find('('), close = line.find(')');
      s.type = line.substr(open + 1, close - open - 1);
      shapes.push_back(s);
      continue;
    }
    if (shapes.empty() || line.find("Bounds") != std::string::npos || line.find(" to ") != std::string::npos)
      continue;
    const auto first = line.find_first_not_of(' ');
    if (first == std::string::npos) continue;
    const bool partStart = line[first] == '+';
    const auto open = line.find('(');
    const auto close = line.find(')');
    if (open == std::string::npos || close == std::string::npos || (line[first] != '(' && !partStart)) continue;
    std::array<double, 4> v{0, 0, 0, 0};
    std::string numbers = line.substr(open + 1, close - open - 1);
    std::istringstream fields(numbers);
    std::string field;
    for (int i = 0; i < 4 && std::getline(fields, field, ','); ++i) v[i] = std::strtod(field.c_str(), nullptr);
    DumpedShape& s = shapes.back();
    if (partStart || (s.vertices.empty() && line.find("Ring") != std::string::npos))
      s.partStarts.push_back(static_cast<int>(s.vertices.size()));
    s.vertices.push_back(v);
  }
  return shapes;
}

inline std::string ogrinfo(const std::string& path) {
  std::string out;
  runCommand("ogrinfo -al -q '" + path + "' 2>&1", &out);
  return out;
}

}  // namespace gv::test
