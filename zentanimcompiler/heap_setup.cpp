#include "zentanimcompiler/heap_setup.h"

#include <cstdint>
#include <cstdlib>

#if defined(__GLIBC__) && defined(__linux__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace Zent::Compiler {

// The compiler's big buffers (a document's bytes, its float arrays, curves,
// sampled keys) are written once from start to end, and every fresh 4 KiB
// page of them costs a page fault: several microseconds on a virtual
// machine, a fifth of the compile of a real take. So:
// - every block up to 32 MiB (the most the C library allows) comes from the
//   heap, where a freed block is reused instead of unmapped and mapped anew;
// - the heap grows 64 MiB at a time and is never trimmed;
// - past its first MiB the heap is marked for transparent huge pages, which
//   fault once per 2 MiB. A small document stays within the first MiB and
//   its small pages, so a short run does not clear 2 MiB pages it never uses.
// Where huge pages are off, or another C library is used, the heap works as
// usual. Addresses never reach an output, so results are unchanged.
void prepareHeap() {
#if defined(__GLIBC__) && defined(__linux__) && !defined(ZENT_PLAIN_HEAP)
  constexpr uintptr_t HUGE_PAGE = uintptr_t{2} << 20;
  constexpr size_t SMALL_PART = size_t{256} << 10;
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_TOP_PAD, 64 << 20);
  // Grow the heap now, so that the part to mark exists. The C library writes
  // the header of the free rest just past the block: that page lies before
  // the marked part, since a 2 MiB range with a small page in it can no
  // longer take a huge page.
  void* probe = std::malloc(SMALL_PART);
  if (probe == nullptr) return;
  const uintptr_t probeStart = reinterpret_cast<uintptr_t>(probe);
  std::free(probe);
  const uintptr_t heapEnd = reinterpret_cast<uintptr_t>(sbrk(0));
  // The block must lie in the heap's break area: the C library maps memory
  // elsewhere when the break cannot move.
  if (heapEnd == static_cast<uintptr_t>(-1) || probeStart > heapEnd || heapEnd - probeStart < SMALL_PART) return;
  const uintptr_t start = (probeStart + SMALL_PART + 64 + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
  const uintptr_t end = heapEnd & ~(HUGE_PAGE - 1);
  if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#endif
}

}  // namespace Zent::Compiler
