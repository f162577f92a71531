# The program's own code as both homes build it: CMakeLists.txt reads these
# lines (NAME := VALUE, paths from the top of the tree) and sdk/console.mk
# includes them.

# The frame renderer: libart and the C++ standard library only.
GD_RENDER_SOURCES := render/frame.cpp render/tables.cpp
# The program's entry, its module identity and its exit callback thread.
GD_CONSOLE_SOURCES := console/main.cpp console/callbacks.cpp console/module_info.cpp
# The warnings of all our code, an error each in our own builds (CMake's
# GD_WERROR, on by default).
GD_WARNINGS := -Wall -Wextra
GD_WERROR_FLAGS := -Werror
