// Compiled for a 32-bit target by the binding layout test: the binding buffers check their
// documented offsets and sizes there.
#include "interface/kranman/binding.h"

static_assert(sizeof(void*) == 4, "compile with -m32");
