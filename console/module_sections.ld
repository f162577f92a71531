/* Keeps the module information record and the table markers as sections of
   their own, in order: top marker, table, bottom marker. */
SECTIONS
{
  .rodata.sceModuleInfo : { KEEP(*(.rodata.sceModuleInfo)) }
  .lib.ent.top : { KEEP(*(.lib.ent.top)) }
  .lib.ent : { KEEP(*(.lib.ent)) }
  .lib.ent.btm : { KEEP(*(.lib.ent.btm)) }
  .lib.stub.top : { KEEP(*(.lib.stub.top)) }
  .lib.stub : { KEEP(*(.lib.stub)) }
  .lib.stub.btm : { KEEP(*(.lib.stub.btm)) }
}
INSERT AFTER .rodata;
