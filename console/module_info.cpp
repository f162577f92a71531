// Module identity: the module information record, its table markers and the
// main-thread attribute word.
//
// The record's 32-bit address fields are filled in by the linker, so it is
// written in assembler: a C++ initializer cannot narrow an address to 32 bits
// at link time. Each table's start bound points just past its top marker's
// word, each end bound at its bottom marker. The record's 16-byte alignment
// is set by console/module_sections.ld.
#include "console/psp.h"

asm(R"(
    .pushsection .lib.ent.top, "a", @progbits
    .balign 4
    .4byte 0
gd_lib_ent_start:
    .popsection
    .pushsection .lib.ent.btm, "a", @progbits
    .balign 4
gd_lib_ent_end:
    .4byte 0

    .popsection
    .pushsection .lib.stub.top, "a", @progbits
    .balign 4
    .4byte 0
gd_lib_stub_start:
    .popsection
    .pushsection .lib.stub.btm, "a", @progbits
    .balign 4
gd_lib_stub_end:
    .4byte 0

    .weak _gp
    .popsection
    .pushsection .rodata.sceModuleInfo, "a", @progbits
    .balign 4
    .globl module_info
    .type module_info, @object
    .size module_info, 52
module_info:
    .2byte 0x1000
    .byte 1, 1
    .ascii "GRADIENTDEMO"
    .space 27 - 12
    .byte 0
    .4byte _gp
    .4byte gd_lib_ent_start
    .4byte gd_lib_ent_end
    .4byte gd_lib_stub_start
    .4byte gd_lib_stub_end
    .popsection
)");

// User-mode thread (0x80000000) with the vector floating-point unit (0x4000).
unsigned int sce_newlib_attribute = 0x80004000;
