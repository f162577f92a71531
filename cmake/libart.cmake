# libart, built statically from Debian's source package with our patch
# series (libart/patches), for every build of the program: native,
# sanitizers and the cross target. tools/libart-source.sh fetches the
# pristine source once and makes the patched tree anew when the series
# changes or a file of the tree differs from what the tarballs and the
# series make; CMake configures again whenever a patch or the series
# changes, and every build checks the tree before compiling it.
#
# Gives the target gd_libart, with the public include folder that holds
# libart_lgpl/*.h as the installed library has it.
set(GD_LIBART_DIR "${CMAKE_BINARY_DIR}/libart")
execute_process(
  COMMAND "${PROJECT_SOURCE_DIR}/tools/libart-source.sh" "${GD_LIBART_DIR}"
  OUTPUT_VARIABLE GD_LIBART_TREE OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE libart_source_status)
if(NOT libart_source_status EQUAL 0 OR NOT EXISTS "${GD_LIBART_TREE}/art_render.c")
  message(FATAL_ERROR "libart's patched source could not be prepared (tools/libart-source.sh)")
endif()
file(GLOB libart_patches CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/libart/patches/*")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${libart_patches})

# The sources of libart_lgpl_2 as its Makefile.am lists them.
file(READ "${GD_LIBART_TREE}/Makefile.am" libart_am)
string(FIND "${libart_am}" "libart_lgpl_2_la_SOURCES =" at)
string(SUBSTRING "${libart_am}" ${at} -1 libart_am)
string(FIND "${libart_am}" "\n\n" end)
string(SUBSTRING "${libart_am}" 0 ${end} libart_am)
string(REGEX MATCHALL "[A-Za-z0-9_-]+\\.c" libart_sources "${libart_am}")
list(TRANSFORM libart_sources PREPEND "${GD_LIBART_TREE}/")

# The public headers under libart_lgpl/, with art_config.h made for the
# target's type sizes (as libart's own gen_art_config does on the build host).
set(libart_include "${GD_LIBART_DIR}/include")
file(GLOB libart_headers "${GD_LIBART_TREE}/*.h")
file(COPY ${libart_headers} DESTINATION "${libart_include}/libart_lgpl")
include(CheckTypeSize)
check_type_size(short GD_SIZEOF_SHORT LANGUAGE C)
check_type_size(int GD_SIZEOF_INT LANGUAGE C)
check_type_size(long GD_SIZEOF_LONG LANGUAGE C)
if(NOT GD_SIZEOF_SHORT EQUAL 2 OR NOT GD_SIZEOF_INT EQUAL 4)
  message(FATAL_ERROR "libart needs a 2-byte short and a 4-byte int")
endif()
file(WRITE "${libart_include}/libart_lgpl/art_config.h.new"
  "/* Made by the build for this target's type sizes */\n\n"
  "#define ART_SIZEOF_CHAR 1\n#define ART_SIZEOF_SHORT 2\n#define ART_SIZEOF_INT 4\n"
  "#define ART_SIZEOF_LONG ${GD_SIZEOF_LONG}\n\n"
  "typedef unsigned char art_u8;\ntypedef unsigned short art_u16;\ntypedef unsigned int art_u32;\n")
file(COPY_FILE "${libart_include}/libart_lgpl/art_config.h.new" "${libart_include}/libart_lgpl/art_config.h"
  ONLY_IF_DIFFERENT)
# The sources' config.h: nothing in the library's code depends on it.
# Written only when it changes, so that configuring again compiles nothing.
file(WRITE "${GD_LIBART_DIR}/private/config.h.new" "/* libart's sources need no configuration */\n")
file(COPY_FILE "${GD_LIBART_DIR}/private/config.h.new" "${GD_LIBART_DIR}/private/config.h" ONLY_IF_DIFFERENT)

# Before each build: the tree checked (and made again, its files touched,
# when it differs), and the public headers brought up to date from it.
add_custom_target(gd_libart_source
  COMMAND sh -c "\"$0\" \"$1\" >/dev/null" "${PROJECT_SOURCE_DIR}/tools/libart-source.sh" "${GD_LIBART_DIR}"
  COMMAND "${CMAKE_COMMAND}" -E copy_if_different ${libart_headers} "${libart_include}/libart_lgpl"
  VERBATIM)

# The library NAME, with the given definitions.
function(gd_libart_library name)
  add_library(${name} STATIC ${libart_sources})
  add_dependencies(${name} gd_libart_source)
  target_include_directories(${name} PUBLIC "${libart_include}")
  # The library's own headers first: "art_config.h" is not in the source tree.
  target_include_directories(${name} PRIVATE "${GD_LIBART_DIR}/private" "${libart_include}/libart_lgpl")
  target_compile_definitions(${name} PRIVATE LIBART_COMPILATION ${ARGN})
  # Upstream code: no warnings of ours; optimized in every build, the
  # sanitizers' too (they still check it); doubles rounded after each
  # operation as C says (no fused multiply-add), so every target computes
  # the same bits; its asserts kept, as Debian builds it (a release build's
  # NDEBUG would let the 3-channel gradient renderer go on where Debian's
  # stops).
  target_compile_options(${name} PRIVATE -w -O2 -ffp-contract=off -UNDEBUG)
  target_link_libraries(${name} PUBLIC m)
endfunction()

gd_libart_library(gd_libart)
# For the tests: the scan converter's whole rows in integers, as the
# console's build has them, whatever this machine's doubles.
if(GD_TESTS)
  gd_libart_library(gd_libart_integer ART_INTEGER_COVERAGE=1)
endif()
