# The terminal: its entry in the program, its code the module
# gradientdemo-terminal.so with libchafa.
option(GD_TERMINAL "Build the terminal display backend (libchafa)" ON)
target_sources(gd_backends PRIVATE ${CMAKE_CURRENT_LIST_DIR}/entry.cpp)
if(GD_TERMINAL)
  pkg_check_modules(CHAFA REQUIRED IMPORTED_TARGET chafa)
  gd_module(terminal gd_backends_headers ${CMAKE_CURRENT_LIST_DIR}/backend_terminal.cpp
    ${CMAKE_CURRENT_LIST_DIR}/answers.cpp ${CMAKE_CURRENT_LIST_DIR}/half_blocks.cpp ${CMAKE_CURRENT_LIST_DIR}/shrink.cpp
    ${CMAKE_CURRENT_LIST_DIR}/terminal_modes.cpp)
  target_link_libraries(gd_module_terminal PRIVATE PkgConfig::CHAFA)
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/entry.cpp PROPERTIES COMPILE_DEFINITIONS GD_HAVE_TERMINAL)
endif()
