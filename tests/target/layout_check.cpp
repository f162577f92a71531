// The target's layout, checked as this file compiles: 32-bit pointers, so
// that the 32-bit g_vram_base holds the frame buffer's pointer itself, and
// libart's records at the console's sizes (asserted in render/tables.h).
#include "render/frame.h"
#include "render/tables.h"

static_assert(sizeof(void *) == 4, "the target's pointers are 32 bits");
static_assert(sizeof(g_vram_base) == sizeof(void *), "g_vram_base holds a whole pointer");
