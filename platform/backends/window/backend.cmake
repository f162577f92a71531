# The window: its entry in the program, its code the module
# gradientdemo-window.so with SDL2 and Xlib.
option(GD_WINDOW "Build the SDL window display backend" ON)
target_sources(gd_backends PRIVATE ${CMAKE_CURRENT_LIST_DIR}/entry.cpp)
if(GD_WINDOW)
  pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
  # Xlib directly too: the window catches the loss of its X server.
  pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
  gd_module(window gd_backends_headers ${CMAKE_CURRENT_LIST_DIR}/backend_window.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window_fit.cpp ${CMAKE_CURRENT_LIST_DIR}/window_x11.cpp)
  target_link_libraries(gd_module_window PRIVATE PkgConfig::SDL2 PkgConfig::X11)
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/entry.cpp PROPERTIES COMPILE_DEFINITIONS GD_HAVE_WINDOW)
endif()
