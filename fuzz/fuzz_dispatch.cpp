// libFuzzer target for the command dispatcher; see fuzz_input.h for how an
// input becomes command lines. Build and run with fuzz/build.sh.
#include "fuzz/fuzz_input.h"

#include <cstdio>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // Replies are of no interest, and printing them would slow the run.
  if (!std::freopen("/dev/null", "w", stdout)) return 0;
  init_engine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz_input::run(data, size);
  return 0;
}
