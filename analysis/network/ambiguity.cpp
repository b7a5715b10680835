#include "network/ambiguity.h"

#include <algorithm>
#include <cmath>

namespace gv::analysis::network {

namespace {

struct Vector3 {
  double x, y, z;
};

Vector3 minus(const Point3& a, const Point3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// The end of `segment` at meeting point `at` and the nearest point along the
// segment that differs from it (the segment's direction there); false when
// every point coincides with the end.
bool endAndInner(const Segment& segment, long at, Point3& end, Point3& inner) {
  const std::vector<Point3>& p = segment.points;
  const bool fromFront = segment.first == at || segment.last != at;
  const std::size_t n = p.size();
  end = fromFront ? p.front() : p.back();
  for (std::size_t k = 1; k < n; ++k) {
    const Point3& q = fromFront ? p[k] : p[n - 1 - k];
    if (q.x != end.x || q.y != end.y || q.z != end.z) {
      inner = q;
      return true;
    }
  }
  return false;
}

// Cosine of the turn from the segment's flow into the junction to the
// candidate's flow away from it; -2 when a direction is undefined.
double straightness(long shape, long candidate, const std::vector<Segment>& segments,
                    const std::vector<Search>& search) {
  const long junction = search[candidate].up;
  Point3 end, inner, cEnd, cInner;
  if (!endAndInner(segments[shape], junction, end, inner) ||
      !endAndInner(segments[candidate], junction, cEnd, cInner))
    return -2;
  const Vector3 in = minus(end, inner), out = minus(cInner, cEnd);
  const double norms = std::sqrt(in.x * in.x + in.y * in.y + in.z * in.z) *
                       std::sqrt(out.x * out.x + out.y * out.y + out.z * out.z);
  if (!(norms > 0)) return -2;
  return (in.x * out.x + in.y * out.y + in.z * out.z) / norms;
}

}  // namespace

long chooseParent(gvAmbiguityResolution rule, long shape, const std::vector<Segment>& segments,
                  const std::vector<Search>& search) {
  const std::vector<long>& candidates = search[shape].candidates;
  long best = candidates.front();
  if (rule == gvZ) {
    double bestScore = straightness(shape, best, segments, search);
    for (std::size_t k = 1; k < candidates.size(); ++k) {
      const double score = straightness(shape, candidates[k], segments, search);
      if (score > bestScore) bestScore = score, best = candidates[k];
    }
  }
  return best;
}

void preferLongestUpstream(const std::vector<long>& ambiguous, const std::vector<long>& finalised,
                           const std::vector<Segment>& segments, std::vector<Search>& search) {
  // Total length of each segment with everything upstream of it; children
  // are finalised after their parents, so the reverse order has them first.
  std::vector<double> total(search.size(), 0);
  for (auto it = finalised.rbegin(); it != finalised.rend(); ++it) {
    total[*it] += segments[*it].length;
    if (search[*it].parent >= 0) total[search[*it].parent] += total[*it];
  }
  for (long shape : ambiguous) {
    Search& own = search[shape];
    const long first = own.parent;
    // The other streams that join where a candidate ends, without the shape
    // itself (it hangs from its first candidate).
    auto collected = [&](long candidate) {
      const long below = search[candidate].parent;
      if (below < 0) return 0.0;
      double sum = 0;
      for (long sibling : search[below].ups)
        if (sibling != candidate) sum += total[sibling] - (sibling == first ? total[shape] : 0);
      return sum;
    };
    long best = first;
    double bestLength = collected(first);
    for (long candidate : own.candidates) {
      if (candidate == first || search[candidate].up != own.down) continue;
      const double length = collected(candidate);
      if (length > bestLength) bestLength = length, best = candidate;
    }
    if (best == first) continue;
    std::erase(search[first].ups, shape);
    std::vector<long>& ups = search[best].ups;
    const auto at = std::find_if(ups.begin(), ups.end(),
                                 [&](long up) { return search[up].order > own.order; });
    ups.insert(at, shape);
    own.parent = best;
  }
}

}  // namespace gv::analysis::network
