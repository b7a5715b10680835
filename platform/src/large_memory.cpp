#include "gv/platform/large_memory.h"

#include <sys/mman.h>

#include <cstdint>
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

// A mapping covers whole huge pages, starting on one: a block that began
// inside a huge page would be served with small pages up to the first
// boundary, and threads filling the block by 2 MB ranges would share the
// huge pages at their ends (one of them zeroing the page while the other
// waits for it).
std::size_t mappedLength(std::size_t bytes) { return (bytes + kMappedBytes - 1) & ~(kMappedBytes - 1); }

}  // namespace

void* allocateLarge(std::size_t bytes, bool prefault) noexcept {
  if (!mapped(bytes)) return ::operator new(bytes, std::nothrow);
  const std::size_t length = mappedLength(bytes);
  if (length < bytes || length + kMappedBytes < length) return nullptr;
  void* reserved = ::mmap(nullptr, length + kMappedBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (reserved == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(reserved);
  const std::uintptr_t aligned = (start + kMappedBytes - 1) & ~static_cast<std::uintptr_t>(kMappedBytes - 1);
  if (aligned > start) ::munmap(reserved, aligned - start);
  if (const std::uintptr_t slack = start + length + kMappedBytes - (aligned + length); slack > 0) {
    ::munmap(reinterpret_cast<void*>(aligned + length), slack);
  }
  void* block = reinterpret_cast<void*>(aligned);
  // Both are hints: kernels without them fault the pages in one by one.
#ifdef MADV_HUGEPAGE
  ::madvise(block, length, MADV_HUGEPAGE);
#endif
#ifdef MADV_POPULATE_WRITE
  if (prefault) ::madvise(block, length, MADV_POPULATE_WRITE);
#else
  (void)prefault;
#endif
  return block;
}

void releaseLarge(void* block, std::size_t bytes) noexcept {
  if (!block) return;
  if (mapped(bytes)) {
    ::munmap(block, mappedLength(bytes));
  } else {
    ::operator delete(block);
  }
}

}  // namespace gv::platform
