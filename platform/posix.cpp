// The POSIX side of the platform layer: poll(2) and read(2) on descriptor 0,
// the monotonic clock, anonymous mappings (on huge pages where they pay).
#include "platform/platform.h"

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

void platform_init() {}

int64_t platform_milliseconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

long platform_read_input(char *buffer, size_t size, bool wait) {
  if (!wait) {
    // A closed or failed descriptor reports as readable, so the read below
    // learns of the end at once.
    pollfd p = {0, POLLIN, 0};
    int r = poll(&p, 1, 0);
    if (r == 0 || (r < 0 && errno == EINTR)) return -1;
  }
  for (;;) {
    ssize_t r = read(0, buffer, size);
    if (r >= 0) return static_cast<long>(r);
    if (errno == EINTR) continue;
    // A non-blocking descriptor handed over by the caller: no data yet is
    // not the end of input.
    if (errno != EAGAIN && errno != EWOULDBLOCK) return 0;
    if (!wait) return -1;
    pollfd p = {0, POLLIN, 0};
    poll(&p, 1, -1);
  }
}

namespace {
constexpr size_t HUGE_PAGE = size_t{2} << 20;
constexpr size_t align_up(size_t a, size_t to) { return (a + to - 1) & ~(to - 1); }
// What a mapping of `bytes` really takes: large ones whole huge pages.
constexpr size_t mapped_size(size_t bytes) { return bytes >= HUGE_PAGE ? align_up(bytes, HUGE_PAGE) : bytes; }
} // namespace

// The table and the workers are read all over at random: on 2 MB pages a
// probe seldom misses the TLB. Where transparent huge pages are given on
// request only, a large mapping asks for them, and it is made of whole,
// aligned huge pages (the slack mapped around it to align it is handed
// back) so that all of it can use them.
void *platform_map_zeroed(size_t bytes) {
  const size_t size = mapped_size(bytes), span = bytes < HUGE_PAGE ? bytes : size + HUGE_PAGE;
  void *p = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  if (bytes < HUGE_PAGE) return p;
  const uintptr_t first = reinterpret_cast<uintptr_t>(p), last = first + span;
  const uintptr_t start = align_up(first, HUGE_PAGE), end = start + size;
  if (start > first) munmap(p, start - first);
  if (last > end) munmap(reinterpret_cast<void *>(end), last - end);
#ifdef MADV_HUGEPAGE
  madvise(reinterpret_cast<void *>(start), size, MADV_HUGEPAGE);
#endif
  return reinterpret_cast<void *>(start);
}

void platform_unmap(void *memory, size_t bytes) { munmap(memory, mapped_size(bytes)); }

// Private anonymous pages read as zero after MADV_DONTNEED.
bool platform_rezero(void *memory, size_t bytes) { return madvise(memory, bytes, MADV_DONTNEED) == 0; }
