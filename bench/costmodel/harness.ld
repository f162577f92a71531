/* The cost model's harness (harness.c): its code in a segment of its own
   after everything of the module's, so that the module's sections keep
   their addresses (the harness's link checks that they do): after the end
   of the data segment too, which ld places by where that segment ends. */
SECTIONS
{
  .harness_text 0x09800000 : { *(.harness_text) }
}
INSERT AFTER .stab;
