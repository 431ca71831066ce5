// The Windows side of the platform layer. Standard input is read with
// ReadFile on its handle, never through the C runtime, so that no text-mode
// translation happens on the way in; the line reader drops the carriage
// return before a line feed itself.
#include "platform/platform.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <mutex>
#include <thread>
#include <windows.h>

void platform_init() {
  // The C runtime would write CR LF for every line feed; a GUI accepts a
  // bare LF, and the output is then the same bytes as on every system.
  _setmode(_fileno(stdout), _O_BINARY);
}

int64_t platform_milliseconds() {
  // The performance counter, not GetTickCount: the tick count moves in
  // steps of about 16 ms, too coarse for short move times.
  static const int64_t frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<int64_t>(f.QuadPart);
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  const int64_t ticks = now.QuadPart;
  return ticks / frequency * 1000 + ticks % frequency * 1000 / frequency;
}

namespace {

// Standard input is read by a thread of its own, which blocks in ReadFile
// and hands the bytes over through a fixed buffer: a look at the input then
// never blocks, whatever the input is. Peeking would not do for all of
// them: Wine's pipes (the system's own underneath) refuse PeekNamedPipe,
// and a console counts key events, not bytes, and hands over a line only
// once Enter is pressed.
class InputReader {
public:
  InputReader() : handle_(GetStdHandle(STD_INPUT_HANDLE)) {
    // Detached: the process ends with "quit" or at the end of input while
    // the thread may still be waiting in ReadFile.
    std::thread([this] { run(); }).detach();
  }

  long take(char *out, size_t size, bool wait) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (wait) arrived_.wait(lock, [this] { return count_ > 0 || ended_; });
    if (count_ == 0) return ended_ ? 0 : -1;
    const size_t n = std::min(size, count_);
    for (size_t i = 0; i < n; ++i) out[i] = ring_[(head_ + i) % RING_BYTES];
    head_ = (head_ + n) % RING_BYTES;
    count_ -= n;
    taken_.notify_one();
    return static_cast<long>(n);
  }

private:
  // Older consoles fail a read into a large buffer instead of filling part
  // of it; a line longer than this simply arrives in several reads.
  static constexpr size_t CHUNK_BYTES = 16384;
  static constexpr size_t RING_BYTES = 1 << 17;

  void run() {
    char chunk[CHUNK_BYTES];
    for (;;) {
      DWORD got = 0;
      // A broken pipe fails, the end of a file or a Ctrl-Z line at the
      // console reads nothing: both are the end of input.
      const bool ok = ReadFile(handle_, chunk, static_cast<DWORD>(CHUNK_BYTES), &got, nullptr) != 0;
      std::unique_lock<std::mutex> lock(mutex_);
      if (!ok || got == 0) {
        ended_ = true;
        arrived_.notify_one();
        return;
      }
      for (size_t done = 0; done < got;) {
        taken_.wait(lock, [this] { return count_ < RING_BYTES; });
        for (; done < got && count_ < RING_BYTES; ++done, ++count_) ring_[(head_ + count_) % RING_BYTES] = chunk[done];
        arrived_.notify_one();
      }
    }
  }

  HANDLE handle_;
  std::mutex mutex_;
  std::condition_variable arrived_, taken_;
  char ring_[RING_BYTES];
  size_t head_ = 0, count_ = 0;
  bool ended_ = false;
};

} // namespace

long platform_read_input(char *buffer, size_t size, bool wait) {
  // Started by the first read, so that "vespin bench" leaves the input
  // alone; never destroyed, because the thread may outlive main.
  static InputReader &reader = *new InputReader;
  return reader.take(buffer, size, wait);
}

void *platform_map_zeroed(size_t bytes) {
  return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void platform_unmap(void *memory, size_t) { VirtualFree(memory, 0, MEM_RELEASE); }

// Decommitted pages read as zero once committed again. The commit charge
// was ours a moment ago, so committing again fails only if another process
// took it in between; the table cannot be left without pages then.
bool platform_rezero(void *memory, size_t bytes) {
  if (!VirtualFree(memory, bytes, MEM_DECOMMIT)) return false;
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (VirtualAlloc(memory, bytes, MEM_COMMIT, PAGE_READWRITE) != nullptr) return true;
    Sleep(10);
  }
  std::fprintf(stderr, "the hash table's memory could not be committed again\n");
  std::abort();
}

int platform_max_threads() { return 0; }
int platform_max_hash_mb() { return 0; }
