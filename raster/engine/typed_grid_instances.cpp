// The one place where the four typed grids are instantiated (and so
// exported from libgvraster). The members of ESRI grid access are defined
// and instantiated with that code.
#include "ascii_format.inl"
#include "binary_format.inl"
#include "sdts_format.inl"
#include "typed_grid_core.inl"
#include "typed_grid_exact.inl"
#include "typed_grid_rows.inl"

namespace gv::raster {

template class typed_grid<double, dHeader>;
template class typed_grid<float, fHeader>;
template class typed_grid<std::int32_t, lHeader>;
template class typed_grid<std::int16_t, sHeader>;

// Every cell type from every other.
#define GV_CONVERT_FROM(T, H)                                                                         \
  template bool typed_grid<T, H>::convertFrom(typed_grid<double, dHeader>&);                         \
  template bool typed_grid<T, H>::convertFrom(typed_grid<float, fHeader>&);                          \
  template bool typed_grid<T, H>::convertFrom(typed_grid<std::int32_t, lHeader>&);                   \
  template bool typed_grid<T, H>::convertFrom(typed_grid<std::int16_t, sHeader>&);
GV_CONVERT_FROM(double, dHeader)
GV_CONVERT_FROM(float, fHeader)
GV_CONVERT_FROM(std::int32_t, lHeader)
GV_CONVERT_FROM(std::int16_t, sHeader)
#undef GV_CONVERT_FROM

}  // namespace gv::raster
