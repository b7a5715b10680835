// A triangulated surface held in memory: vertices (x, y, z) and triangles of
// three vertex indices, listed counter-clockwise, each with a flag for
// triangles that cover cells without data. Free of interfaces; gvTin
// (objects/tin_object.cpp) is its automation face.
#pragma once

#include <cstdint>
#include <vector>

namespace gv::analysis::tin {

struct Vertex {
  double x = 0, y = 0, z = 0;
};

struct Triangle {
  std::int32_t a = 0, b = 0, c = 0;
  bool coversNoData = false;
};

struct Surface {
  std::vector<Vertex> vertices;
  std::vector<Triangle> triangles;
};

struct Bounds {
  Vertex min, max;  // all 0 for a surface without vertices
};

Bounds boundsOf(const Surface& surface);

// The first triangle that holds (x, y), its edges included, and the height
// of its plane there; false when no triangle does (degenerate triangles,
// whose corners lie on one line, hold nothing).
bool locate(const Surface& surface, double x, double y, std::int32_t& triangle, double& z);

}  // namespace gv::analysis::tin
