// Cell blocks of in-memory grids.
#include <sys/mman.h>

#include <new>

#include "gv/raster/typed_grid.h"

namespace gv::raster::detail {
namespace {

// From here on a block is a mapping of its own: huge pages pay off, and the
// memory goes back to the system when the grid closes.
constexpr std::size_t kMappedBlockBytes = std::size_t{2} << 20;

}  // namespace

void* allocateCellBlock(std::size_t bytes) {
  if (bytes < kMappedBlockBytes) return ::operator new(bytes, std::nothrow);
  void* block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) return nullptr;
  // Both are hints: kernels without them fault the pages in one by one.
#ifdef MADV_HUGEPAGE
  ::madvise(block, bytes, MADV_HUGEPAGE);
#endif
#ifdef MADV_POPULATE_WRITE
  ::madvise(block, bytes, MADV_POPULATE_WRITE);
#endif
  return block;
}

void CellBlockRelease::operator()(void* block) const {
  if (!block) return;
  if (bytes < kMappedBlockBytes) {
    ::operator delete(block);
  } else {
    ::munmap(block, bytes);
  }
}

}  // namespace gv::raster::detail
