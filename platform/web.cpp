// The WebAssembly side of the platform layer (emscripten), for a browser's
// Web Worker and for node. There is no standard input to read: the host
// (web_worker.js, or web_pre.js under node) hands every byte of input to
// vespin_input() and the end of it to vespin_input_end(), and the engine
// takes them from a buffer here.
//
// Two builds share this file. With threads (-pthread) the engine's main
// runs on a thread of its own, so it may block on a condition variable
// while the host's thread stays free to hand over input. Without threads
// the engine runs on the host's only thread: a wait for input, and every
// look at the input during a search, returns to the JavaScript event loop
// through Asyncify so that the host's messages can arrive meanwhile.
#include "platform/platform.h"

#include <emscripten.h>
#include <emscripten/heap.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#ifdef __EMSCRIPTEN_PTHREADS__
#include <condition_variable>
#include <mutex>
#endif

extern "C" {
// From web_library.js.
int vespin_hardware_threads();
#ifndef __EMSCRIPTEN_PTHREADS__
void vespin_wait_input(); // returns once the host has handed over something
void vespin_yield();      // lets the event loop run once
#endif
}

namespace {

std::string pending; // bytes handed over and not yet read, from `head` on
size_t head = 0;
bool ended = false;

long take(char *buffer, size_t size) {
  const size_t n = std::min(size, pending.size() - head);
  if (n == 0) return ended ? 0 : -1;
  std::memcpy(buffer, pending.data() + head, n);
  head += n;
  if (head == pending.size()) {
    pending.clear();
    head = 0;
  }
  return static_cast<long>(n);
}

#ifdef __EMSCRIPTEN_PTHREADS__
std::mutex input_mutex;
std::condition_variable input_arrived;
#else
// A look at the input during a search gives the event loop a turn at most
// this often: each turn unwinds and rewinds the whole search stack.
constexpr double YIELD_EVERY_MS = 10;
double last_yield = 0;
#endif

} // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void vespin_input(const char *bytes, int length) {
#ifdef __EMSCRIPTEN_PTHREADS__
  {
    std::lock_guard<std::mutex> lock(input_mutex);
    pending.append(bytes, static_cast<size_t>(length));
  }
  input_arrived.notify_one();
#else
  pending.append(bytes, static_cast<size_t>(length));
#endif
}

EMSCRIPTEN_KEEPALIVE void vespin_input_end() {
#ifdef __EMSCRIPTEN_PTHREADS__
  {
    std::lock_guard<std::mutex> lock(input_mutex);
    ended = true;
  }
  input_arrived.notify_one();
#else
  ended = true;
#endif
}

} // extern "C"

void platform_init() {}

int64_t platform_milliseconds() { return static_cast<int64_t>(emscripten_get_now()); }

long platform_read_input(char *buffer, size_t size, bool wait) {
#ifdef __EMSCRIPTEN_PTHREADS__
  std::unique_lock<std::mutex> lock(input_mutex);
  if (wait) input_arrived.wait(lock, [] { return head < pending.size() || ended; });
  return take(buffer, size);
#else
  if (wait) {
    while (head == pending.size() && !ended) vespin_wait_input();
  } else if (head == pending.size() && !ended) {
    const double now = emscripten_get_now();
    if (now - last_yield < YIELD_EVERY_MS) return -1;
    vespin_yield();
    last_yield = emscripten_get_now();
  }
  return take(buffer, size);
#endif
}

// emscripten's own mmap zeroes what it hands out, and its madvise does
// nothing; an aligned allocation cleared here says what really happens.
void *platform_map_zeroed(size_t bytes) {
  constexpr size_t PAGE = 4096;
  const size_t rounded = (bytes + PAGE - 1) / PAGE * PAGE;
  void *p = std::aligned_alloc(PAGE, rounded);
  if (p != nullptr) std::memset(p, 0, rounded);
  return p;
}

void platform_unmap(void *memory, size_t) { std::free(memory); }

// The memory of a WebAssembly instance never shrinks and no page can be
// given back: the caller clears the table itself.
bool platform_rezero(void *, size_t) { return false; }

int platform_max_threads() {
#ifdef __EMSCRIPTEN_PTHREADS__
  return std::max(1, vespin_hardware_threads());
#else
  return 1;
#endif
}

// Half of what the instance may grow to: the other half holds the helpers,
// their stacks, and the old table while a new one is being made.
int platform_max_hash_mb() {
  const size_t mb = emscripten_get_heap_max() >> 20;
  int limit = 1;
  while (static_cast<size_t>(limit) * 4 <= mb) limit *= 2;
  return limit;
}
