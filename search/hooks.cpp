// The hooks before the program installs its own: a search that prints
// nothing, and that gives its answer at once where it would wait for input.
#include "search/hooks.h"

#include "search/worker.h"

SearchHooks search_hooks = {
    [](int) {},
    [](Move, int) {},
    [](Worker &, int64_t, int, uint32_t, int, int) {},
    [](Worker &) {},
    [] { throw SearchAborted{}; },
};
