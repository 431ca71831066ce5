// Entry point: the banner, every start-up table, then the command loop.
// "vespin bench [D [T]]" runs the benchmark instead and exits.
#include "driver/driver.h"
#include "platform/platform.h"
#include "search/search.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char **argv) {
  platform_init();
  print_banner();
  init_engine();
  if (argc > 1 && std::strcmp(argv[1], "bench") == 0) {
    std::string line = "bench";
    for (int i = 2; i < argc && i < 4; ++i) line += std::string(" ") + argv[i];
    bench_command(main_worker(), line.c_str());
    std::fflush(stdout);
    // Not a return: a host that keeps the process for its input (node
    // reading standard input for the WebAssembly build) ends only on exit.
    std::exit(0);
  }
  for (;;) read_and_dispatch();
}
