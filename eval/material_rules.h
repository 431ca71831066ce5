// The material rules applied to one table index, without the shortcuts that
// init_material_table takes; the tests compare the two over every index.
#pragma once

#include "eval/eval.h"

MaterialEntry material_entry_from_rules(int index);
