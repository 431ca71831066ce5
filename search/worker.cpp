// The per-thread state: making and freeing workers, and the main thread's.
#include "search/search.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

// calloc hands out large blocks as fresh pages that the kernel zeroes when
// they are first touched, so a worker whose pawn hash is barely used costs
// little memory. The block is over-allocated to honour the worker's
// alignment, with the address calloc gave stored just before the worker.
Worker *new_worker() {
  constexpr size_t ALIGN = alignof(Worker);
  void *raw = std::calloc(1, sizeof(Worker) + ALIGN + sizeof(void *));
  if (raw == nullptr) throw std::bad_alloc();
  const uintptr_t start = reinterpret_cast<uintptr_t>(raw) + sizeof(void *);
  void *place = reinterpret_cast<void *>((start + ALIGN - 1) & ~uintptr_t(ALIGN - 1));
  std::memcpy(static_cast<char *>(place) - sizeof(void *), &raw, sizeof raw);
  return new (place) Worker;
}

void delete_worker(Worker *w) {
  if (w == nullptr) return;
  void *raw;
  std::memcpy(&raw, reinterpret_cast<char *>(w) - sizeof(void *), sizeof raw);
  w->~Worker();
  std::free(raw);
}

Worker &main_worker() {
  static Worker *const w = new_worker();
  return *w;
}
