// The choice of parent for a segment that reaches the outlet through two or
// more segments at exactly the same flow distance (the candidates).
//   gvNO_RESOLUTION      the first candidate found;
//   gvZ                  the candidate that continues the segment's flow most
//                        straightly at the junction (the smallest turn,
//                        directions taken in x, y and z);
//   gvDISTANCE_TO_OUTLET the candidate that ends in the larger stream: where
//                        it ends, the longest total length of other streams
//                        joins (everything upstream of its siblings).
// Ties go to the candidate found first, so every rule is the first-candidate
// rule where it cannot tell the candidates apart. Values outside the three
// take the first candidate.
#pragma once

#include <vector>

#include "gv/typelib/gvanalysis.h"
#include "network/build_records.h"

namespace gv::analysis::network {

// The parent of `shape` when it is finalised: the straightest candidate for
// gvZ, else the first.
long chooseParent(gvAmbiguityResolution rule, long shape, const std::vector<Segment>& segments,
                  const std::vector<Search>& search);

// After the search, for gvDISTANCE_TO_OUTLET: every ambiguous shape (in the
// order found) moves to the candidate whose siblings carry the longest total
// length, measured in the tree of first candidates without the shape itself.
// Only candidates at the end the shape drains through are taken, since the
// search went on upstream from its other end; a moved shape keeps its place
// among its new parent's ups by order of finalisation.
void preferLongestUpstream(const std::vector<long>& ambiguous, const std::vector<long>& finalised,
                           const std::vector<Segment>& segments, std::vector<Search>& search);

}  // namespace gv::analysis::network
