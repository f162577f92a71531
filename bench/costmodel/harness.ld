/* The cost model's harness (harness.c): its code after the module's
   read-only sections, in the same segment, so that the module's sections
   keep their addresses (the harness's link checks that they do). */
SECTIONS
{
  .harness_text : { *(.harness_text) }
}
INSERT AFTER .lib.stub.btm;
