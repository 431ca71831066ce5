// The Windows side of the platform layer. Standard input is read with
// ReadFile on its handle, never through the C runtime, so that no text-mode
// translation happens on the way in; the line reader drops the carriage
// return before a line feed itself.
#include "platform/platform.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>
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

struct StandardInput {
  HANDLE handle;
  bool is_console; // else a pipe (how GUIs start engines) or a file
};

const StandardInput &standard_input() {
  static const StandardInput input = [] {
    HANDLE h = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    return StandardInput{h, GetConsoleMode(h, &mode) != 0};
  }();
  return input;
}

// Older consoles fail a read into a large buffer instead of filling part
// of it; a line longer than this simply arrives in several reads.
constexpr size_t CONSOLE_READ_BYTES = 16384;

// Done once, at the first look that must not block. A console would also
// queue window-size and mouse events, which are not input; switch them off
// and drop what was queued before, so that what the poll counts are keys.
bool polling_prepared = false;

void prepare_polling() {
  polling_prepared = true;
  const StandardInput &in = standard_input();
  DWORD mode = 0;
  if (in.is_console && GetConsoleMode(in.handle, &mode)) {
    SetConsoleMode(in.handle, mode & ~static_cast<DWORD>(ENABLE_WINDOW_INPUT | ENABLE_MOUSE_INPUT));
    FlushConsoleInputBuffer(in.handle);
  }
}

// How many bytes a read may ask for without blocking: 0 when none have
// arrived. A failed query means a file or a broken pipe, where a read
// returns at once, with data or with the end.
size_t readable_bytes(size_t size) {
  const StandardInput &in = standard_input();
  if (!in.is_console) {
    DWORD waiting = 0;
    if (!PeekNamedPipe(in.handle, nullptr, 0, nullptr, &waiting, nullptr)) return size;
    return waiting < size ? waiting : size;
  }
  // The console hands over whole lines only; one event left over is the
  // release of the last line's Enter key, not new input.
  DWORD events = 0;
  if (!GetNumberOfConsoleInputEvents(in.handle, &events)) return size;
  return events > 1 ? size : 0;
}

} // namespace

long platform_read_input(char *buffer, size_t size, bool wait) {
  const StandardInput &in = standard_input();
  if (in.is_console && size > CONSOLE_READ_BYTES) size = CONSOLE_READ_BYTES;
  if (!wait) {
    if (!polling_prepared) prepare_polling();
    size = readable_bytes(size);
    if (size == 0) return -1;
  }
  DWORD got = 0;
  if (!ReadFile(in.handle, buffer, static_cast<DWORD>(size), &got, nullptr)) return 0;
  return static_cast<long>(got);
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
