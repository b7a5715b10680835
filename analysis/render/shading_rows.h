// The shading factor of many cells at once: the hillshading of a whole row
// in vector lanes (four at a time where the processor has AVX, two with the
// SSE2 every x86-64 has, one elsewhere). Each lane performs exactly the
// operations of shadingOf(), in the same order (square roots and
// divisions are correctly rounded in every width), so the factors are the
// same to the last bit whichever width runs.
#pragma once

#include "render/colouring.h"

namespace gv::analysis {

// out[i] = the shading factor of a cell whose stencil differences are
// fall[i] = A - B and rise[i] = A - C, for i in 0 .. count - 1.
void shadeRow(const double* fall, const double* rise, double* out, long count, const Lighting& lighting);

}  // namespace gv::analysis
