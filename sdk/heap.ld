/* The heap: a fixed region after .bss, from which sbrk gives malloc its
   memory. Its size can be set at link time with --defsym=HEAP_SIZE=N. */
PROVIDE(HEAP_SIZE = 0x100000);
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
