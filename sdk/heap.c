/*
 * Moves a heap's break up or down inside its fixed region.
 */
#include "sdk/heap.h"

void *heap_move(struct heap *h, ptrdiff_t incr) {
    char *old = h->brk;
    /* Compares distances, so no pointer outside the region is formed. */
    if (incr > h->end - old || incr < h->start - old)
        return NULL;
    h->brk = old + incr;
    return old;
}
