# The browser build (make web): the program's own code (render/, console/),
# the patched libart and the stand-in's model, with the browser's host
# (this folder), linked by emscripten into a page at the top of the build
# folder: index.html, gradientdemo.js (page.js, then emscripten's code) and
# gradientdemo.wasm, with a copy of the README the page links to.
#
# The program's threads are fibers on the page's one thread (threads.h):
# the page needs no SharedArrayBuffer, so no cross-origin isolation, and
# works from any static server.

# The module information record, read from console/module_info.cpp. Its
# assembler is the console's and the desktop's; the page's loader needs only
# its name, version and attributes, and the main thread's attribute word.
file(READ ${PROJECT_SOURCE_DIR}/console/module_info.cpp gd_record)
foreach(field "\\.2byte (0x[0-9A-Fa-f]+)" "\\.byte ([0-9]+), ([0-9]+)" "\\.ascii \"([A-Z0-9_]+)\""
              "sce_newlib_attribute = (0x[0-9A-Fa-f]+);")
  if(NOT gd_record MATCHES "${field}")
    message(FATAL_ERROR "console/module_info.cpp: no ${field}")
  endif()
  list(APPEND gd_record_values ${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
endforeach()
list(GET gd_record_values 0 GD_MODULE_ATTRIBUTE)
list(GET gd_record_values 1 GD_MODULE_MAJOR)
list(GET gd_record_values 2 GD_MODULE_MINOR)
list(GET gd_record_values 3 GD_MODULE_NAME)
list(GET gd_record_values 4 GD_MAIN_THREAD_ATTRIBUTE)
configure_file(${CMAKE_CURRENT_LIST_DIR}/module_info.cpp.in ${CMAKE_BINARY_DIR}/module_info.cpp @ONLY)

# The model as the desktop has it but for the mapping of video memory, its
# thread_local variables kept per fiber.
add_library(gd_web_model OBJECT ${GD_MODEL_SOURCES})
target_compile_options(gd_web_model PRIVATE ${GD_WARNINGS}
  -include ${CMAKE_CURRENT_LIST_DIR}/fiber_local.h)
target_include_directories(gd_web_model PUBLIC ${PROJECT_SOURCE_DIR})

add_executable(gradientdemo
  console/main.cpp
  console/callbacks.cpp
  ${CMAKE_BINARY_DIR}/module_info.cpp
  platform/loader.cpp
  platform/host/ending.cpp
  platform/host/listeners.cpp
  platform/host/settings.cpp
  platform/host/stats.cpp
  platform/host/threads.cpp
  platform/web/output.cpp
  platform/web/page.cpp
  platform/web/startup.cpp
  platform/web/threads.cpp
  platform/web/vram_map.cpp)
target_compile_options(gradientdemo PRIVATE ${GD_WARNINGS})
# The page's runtime calls main with the page's command line: start-up's
# (platform/web/startup.cpp), which calls the program's on its main thread.
# The desktop links with --wrap=main for this; the browser's runtime calls
# main by its export, which --wrap does not reach.
set_source_files_properties(console/main.cpp PROPERTIES COMPILE_DEFINITIONS main=gd_program_main)
target_link_libraries(gradientdemo PRIVATE gd_render gd_web_model)
set(gd_page_js ${CMAKE_CURRENT_LIST_DIR}/page.js)
set(gd_wrapped pthread_create pthread_cond_wait pthread_cond_timedwait pthread_cond_signal
  pthread_cond_broadcast)
list(TRANSFORM gd_wrapped PREPEND "-Wl,--wrap=")
target_link_options(gradientdemo PRIVATE ${gd_wrapped}
  # Fibers, on Asyncify. libart never waits: its calls through function
  # pointers need no unwinding, so it is left out of the instrumentation
  # (5 KB less code; a frame takes the same time either way).
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536 "-sASYNCIFY_REMOVE=['art_*']"
  -sENVIRONMENT=web
  # Video memory lies at the console's addresses, up to 0x44200000.
  -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=2147483648
  -sEXPORTED_FUNCTIONS=['_main','_gd_name','_gd_run','_gd_image','_gd_take_image','_gd_quit','_gd_pause','_gd_paused','_gd_step','_gd_rate']
  -sEXPORTED_RUNTIME_METHODS=['UTF8ToString']
  --pre-js ${gd_page_js})
set_target_properties(gradientdemo PROPERTIES SUFFIX .js LINK_DEPENDS ${gd_page_js}
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

set(GD_README_URL README.md)
configure_file(${CMAKE_CURRENT_LIST_DIR}/index.html ${CMAKE_BINARY_DIR}/index.html @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/README.md ${CMAKE_BINARY_DIR}/README.md COPYONLY)
