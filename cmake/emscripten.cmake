# The browser build (make web) with Debian's emscripten, through its own
# CMake platform file, with two things set for node, which emscripten runs
# its JavaScript tools on and CMake the checks it compiles (the type sizes
# of libart's configuration):
# - Debian's folder of node modules, where the link's JavaScript optimizer
#   finds acorn; a node that is not Debian's own does not look there;
# - no fetch: emscripten 3.1.6's code loads its wasm with fetch wherever
#   there is one, which node's takes for an address, and fails.
set(ENV{NODE_PATH} /usr/share/nodejs)
find_program(GD_NODE NAMES nodejs node REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${GD_NODE} --no-experimental-fetch)
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
set(CMAKE_C_LINKER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
set(CMAKE_CXX_LINKER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
