/* Keeps the module information record and the table markers as sections of
   their own, in order: top marker, table, bottom marker. The record is
   16-byte aligned here rather than in its object file, where a MIPS
   assembler would pad its section to 64 bytes. */
SECTIONS
{
  .rodata.sceModuleInfo : ALIGN(16) { KEEP(*(.rodata.sceModuleInfo)) }
  .lib.ent.top : { KEEP(*(.lib.ent.top)) }
  .lib.ent : { KEEP(*(.lib.ent)) }
  .lib.ent.btm : { KEEP(*(.lib.ent.btm)) }
  .lib.stub.top : { KEEP(*(.lib.stub.top)) }
  .lib.stub : { KEEP(*(.lib.stub)) }
  .lib.stub.btm : { KEEP(*(.lib.stub.btm)) }
}
INSERT AFTER .rodata;
