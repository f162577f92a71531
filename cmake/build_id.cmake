# Writes OUT, the header that says which build the program and its modules
# are: GD_BUILD_ID, the first 64 bits of a SHA-256 of SALT (how they are
# compiled) and of each file listed in LIST (their sources). A module whose
# entry record holds another number was built from other sources or
# otherwise, and the program refuses it. OUT is rewritten only when the
# number changes, so that what includes it is rebuilt only then.
file(STRINGS "${LIST}" files)
set(all "${SALT}\n")
foreach(f IN LISTS files)
  file(SHA256 "${SOURCE_DIR}/${f}" hash)
  string(APPEND all "${f} ${hash}\n")
endforeach()
string(SHA256 id "${all}")
string(SUBSTRING "${id}" 0 16 id)
set(text "// The build's identity, made by cmake/build_id.cmake from the sources.\n#pragma once\n#define GD_BUILD_ID 0x${id}ull\n")
set(old "")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUT}" "${text}")
endif()
