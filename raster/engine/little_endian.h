// Little-endian encoding of the numbers in binary grid files, independent of
// the host's byte order.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace gv::raster::detail {

template <typename V>
void storeLittleEndian(unsigned char* out, V value) {
  static_assert(std::is_trivially_copyable_v<V>);
  std::memcpy(out, &value, sizeof(V));
  if constexpr (std::endian::native == std::endian::big) std::reverse(out, out + sizeof(V));
}

template <typename V>
V loadLittleEndian(const unsigned char* in) {
  static_assert(std::is_trivially_copyable_v<V>);
  unsigned char bytes[sizeof(V)];
  std::memcpy(bytes, in, sizeof(V));
  if constexpr (std::endian::native == std::endian::big) std::reverse(bytes, bytes + sizeof(V));
  V value;
  std::memcpy(&value, bytes, sizeof(V));
  return value;
}

// Converts count cells read from (or about to be written to) a file between
// the file's byte order and the host's; nothing to do on little-endian hosts.
template <typename V>
void cellsToFromLittleEndian(V* cells, std::size_t count) {
  if constexpr (std::endian::native == std::endian::big && sizeof(V) > 1) {
    auto* bytes = reinterpret_cast<unsigned char*>(cells);
    for (std::size_t i = 0; i < count; ++i) std::reverse(bytes + i * sizeof(V), bytes + (i + 1) * sizeof(V));
  } else {
    (void)cells;
    (void)count;
  }
}

}  // namespace gv::raster::detail
