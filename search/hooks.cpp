// The hooks before the program installs its own: a search that prints
// nothing, and a ponder search that gives its answer at once.
#include "search/hooks.h"

#include "search/limits.h"

SearchHooks search_hooks = {
    [](int) {},
    [](Move, int) {},
    [](Worker &, int64_t, int, uint32_t, int, int) {},
    [](Worker &) {},
    [] { pondering = false; },
};
