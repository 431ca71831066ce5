// What the engine needs of the operating system: the clock, standard input
// and output, and large zeroed memory. One implementation per system
// (posix.cpp, windows.cpp, web.cpp for WebAssembly); the build compiles
// exactly one of them.
#pragma once

#include <cstddef>
#include <cstdint>

// Called first thing in main: standard output must pass line feeds through
// unchanged, whatever the system's notion of a text stream is.
void platform_init();

// Milliseconds since an arbitrary origin, never going backwards.
int64_t platform_milliseconds();

// Reads at most `size` bytes of standard input into `buffer`. Returns the
// number of bytes read, or 0 at the end of input (a read error counts as
// the end). With `wait` unset it never blocks: -1 when nothing has arrived.
// A closed or failed input is reported as readable, so that the read
// itself learns of the end.
long platform_read_input(char *buffer, size_t size, bool wait);

// Memory for the big tables and the workers, page-aligned and reading as
// zero; nullptr when the system cannot give `bytes`. Where pages are found
// at first touch, as on Linux, a mapping smaller than PLATFORM_BACKED_BELOW
// is backed before this returns, so that no timed search waits for its
// pages; larger ones (tables for long analysis) are backed as touched, on
// huge pages only where the system gives them without delay.
constexpr size_t PLATFORM_BACKED_BELOW = size_t{2} << 30;
void *platform_map_zeroed(size_t bytes);
void platform_unmap(void *memory, size_t bytes);
// Gives the pages of a mapping back so that they read as zero again,
// without touching them. False when the system cannot: the memory is then
// unchanged and the caller must clear it itself.
bool platform_rezero(void *memory, size_t bytes);

// The most search threads and hash megabytes that suit this system, or 0
// where only the engine's own limits apply. A browser runs threads only
// where the page allows them, and its memory is small and never shrinks.
int platform_max_threads();
int platform_max_hash_mb();
