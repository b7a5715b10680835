#include "gv/platform/large_memory.h"

#include <sys/mman.h>

#include <new>

namespace gv::platform {
namespace {

constexpr std::size_t kMappedBytes = std::size_t{2} << 20;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

bool mapped(std::size_t bytes) { return !kSanitized && bytes >= kMappedBytes; }

}  // namespace

void* allocateLarge(std::size_t bytes, bool prefault) noexcept {
  if (!mapped(bytes)) return ::operator new(bytes, std::nothrow);
  void* block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) return nullptr;
  // Both are hints: kernels without them fault the pages in one by one.
#ifdef MADV_HUGEPAGE
  ::madvise(block, bytes, MADV_HUGEPAGE);
#endif
#ifdef MADV_POPULATE_WRITE
  if (prefault) ::madvise(block, bytes, MADV_POPULATE_WRITE);
#else
  (void)prefault;
#endif
  return block;
}

void releaseLarge(void* block, std::size_t bytes) noexcept {
  if (!block) return;
  if (mapped(bytes)) {
    ::munmap(block, bytes);
  } else {
    ::operator delete(block);
  }
}

}  // namespace gv::platform
