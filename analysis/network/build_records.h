// What Build keeps per input shape while it connects segments and searches
// for the shortest flow distances; one record per input shape (a skipped
// shape keeps an empty record, so indices stay aligned).
#pragma once

#include <vector>

#include "network/network_object.h"

namespace gv::analysis::network {

struct Segment {
  bool kept = false;
  long first = -1, last = -1;  // meeting points of the first and the last point
  double length = 0;
  std::vector<Point3> points;
};

struct Search {
  double distance = -1;          // -1 while unreached
  std::vector<long> candidates;  // equally near parents, in the order found
  bool finalised = false;
  long order = -1;  // place in the order of finalisation
  long up = -1, down = -1;  // meeting points of the upstream and the downstream end
  long parent = -1;
  std::vector<long> ups;
};

}  // namespace gv::analysis::network
