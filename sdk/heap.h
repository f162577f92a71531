/* The heap malloc grows through sbrk: a fixed region, given out from its
   start, never past its end. */
#pragma once

#include <stddef.h>

struct heap {
    char *start;
    char *brk;
    char *end;
};

/* Moves the break by incr bytes and returns the old break; NULL, with the
   break unchanged, when that would leave [start, end]. */
void *heap_move(struct heap *h, ptrdiff_t incr);
