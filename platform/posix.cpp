// The POSIX side of the platform layer: poll(2) and read(2) on descriptor 0,
// the monotonic clock, anonymous mappings.
#include "platform/platform.h"

#include <cerrno>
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

void *platform_map_zeroed(size_t bytes) {
  void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

void platform_unmap(void *memory, size_t bytes) { munmap(memory, bytes); }

// Private anonymous pages read as zero after MADV_DONTNEED.
bool platform_rezero(void *memory, size_t bytes) { return madvise(memory, bytes, MADV_DONTNEED) == 0; }

int platform_max_threads() { return 0; }
int platform_max_hash_mb() { return 0; }
