/* The heap: a fixed region after .bss, from which sbrk gives malloc its
   memory. Its size can be set at link time with --defsym=HEAP_SIZE=N. */
/* 4 MiB: a frame's own peak is about 23 KB, and libart keeps the colours of
   the last linear gradient it drew, up to 2 MiB (1.3 MB for the program's). */
PROVIDE(HEAP_SIZE = 0x400000);
SECTIONS
{
  .heap (NOLOAD) : ALIGN(16)
  {
    __heap_start = .;
    . += HEAP_SIZE;
    __heap_end = .;
  }
}
INSERT AFTER .bss;
