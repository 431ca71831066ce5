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

namespace {
int64_t micros_now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}
} // namespace

int64_t platform_milliseconds() { return micros_now() / 1000; }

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

// Faults the pages of a fresh mapping in, leaving them zero.
bool populate_range(char *memory, size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  if (madvise(memory, bytes, MADV_POPULATE_WRITE) == 0) return true;
  if (errno != EINVAL) return false; // out of memory (EINVAL: a kernel before 5.14)
#endif
  volatile char *page = memory;
  for (size_t i = 0; i < bytes; i += 4096) page[i] = 0;
  return true;
}

// A huge page that is free comes in microseconds; one the kernel must first
// make by compacting fragmented memory takes it 10-30 ms, and a table of
// 1 GB then took 10 s to back. Once such waits add up to this much, the
// rest of the mapping takes small pages.
constexpr int64_t COMPACTION_BUDGET_US = 40000;
constexpr int64_t SLOW_HUGE_PAGE_US = 3000;
// Of a mapping too large to back at once, this much is backed to learn
// whether huge pages come quickly enough to be found at first touch.
constexpr size_t PROBE_BYTES = size_t{64} << 20;

bool populate(char *memory, size_t bytes) {
  const size_t backed = bytes < PLATFORM_BACKED_BELOW ? bytes : PROBE_BYTES;
  int64_t waited = 0;
  size_t small_from = bytes;
  for (size_t done = 0; done < backed; done += HUGE_PAGE) {
#ifdef MADV_HUGEPAGE
    if (small_from == bytes && waited > COMPACTION_BUDGET_US) {
      small_from = done;
      madvise(memory + done, bytes - done, MADV_NOHUGEPAGE);
    }
#endif
    const int64_t t = micros_now();
    if (!populate_range(memory + done, HUGE_PAGE)) return false;
    const int64_t took = micros_now() - t;
    if (took > SLOW_HUGE_PAGE_US) waited += took;
  }
#ifdef MADV_HUGEPAGE
  if (small_from < bytes) {
    if (backed == bytes) {
      // Pages already there are not found again: the kernel's background
      // collector may gather them into huge pages as it can.
      madvise(memory + small_from, bytes - small_from, MADV_HUGEPAGE);
    } else {
      // Found as touched, and again after each clear hands them back.
      madvise(memory, bytes, MADV_NOHUGEPAGE);
    }
  }
#endif
  return true;
}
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
  // Backed now, before the engine says it is ready, not at a timed search's
  // first touches: a search that waited for the kernel to find its huge
  // pages answered "go movetime 50" after half a second. A system that
  // cannot back the whole mapping refuses it, so the caller can ask for less.
  if (!populate(reinterpret_cast<char *>(start), size)) {
    munmap(reinterpret_cast<void *>(start), size);
    return nullptr;
  }
  return reinterpret_cast<void *>(start);
}

void platform_unmap(void *memory, size_t bytes) { munmap(memory, mapped_size(bytes)); }

// Private anonymous pages read as zero after MADV_DONTNEED.
bool platform_rezero(void *memory, size_t bytes) { return madvise(memory, bytes, MADV_DONTNEED) == 0; }

int platform_max_threads() { return 0; }
int platform_max_hash_mb() { return 0; }
