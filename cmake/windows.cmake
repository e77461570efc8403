# Windows builds (cross-built with cmake/mingw-w64-x86_64.cmake): Tcl/Tk 8.6 from the DLL build
# that scripts/windows-tcltk makes and caches, and a program that needs no MinGW runtime DLLs.

set(HOP_TCLTK_DIR "" CACHE PATH "Tcl/Tk 8.6 built for Windows (bin/, lib/, include/), as made by scripts/windows-tcltk")
if(NOT HOP_TCLTK_DIR)
  message(STATUS "Tcl/Tk for Windows: scripts/windows-tcltk (a first build takes several minutes)")
  execute_process(COMMAND ${CMAKE_SOURCE_DIR}/scripts/windows-tcltk
                  OUTPUT_VARIABLE HOP_TCLTK_FOUND OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE HOP_TCLTK_RESULT)
  if(NOT HOP_TCLTK_RESULT EQUAL 0)
    message(FATAL_ERROR "scripts/windows-tcltk failed; pass -DHOP_TCLTK_DIR=<folder> to use another build")
  endif()
  set(HOP_TCLTK_DIR ${HOP_TCLTK_FOUND} CACHE PATH "" FORCE)
endif()

# Windows' Tcl/Tk installs no pkg-config files: headers and import libraries by their names.
foreach(file include/tcl.h include/tk.h lib/libtcl86.dll.a lib/libtk86.dll.a bin/tcl86.dll bin/tk86.dll bin/zlib1.dll)
  if(NOT EXISTS ${HOP_TCLTK_DIR}/${file})
    message(FATAL_ERROR "${HOP_TCLTK_DIR} has no ${file}")
  endif()
endforeach()
add_library(hop_tcltk INTERFACE IMPORTED GLOBAL)
target_include_directories(hop_tcltk INTERFACE ${HOP_TCLTK_DIR}/include)
target_link_libraries(hop_tcltk INTERFACE ${HOP_TCLTK_DIR}/lib/libtk86.dll.a ${HOP_TCLTK_DIR}/lib/libtcl86.dll.a)
# Tcl alone, for the event loop's pieces.
add_library(hop_tcl INTERFACE IMPORTED GLOBAL)
target_include_directories(hop_tcl INTERFACE ${HOP_TCLTK_DIR}/include)
target_link_libraries(hop_tcl INTERFACE ${HOP_TCLTK_DIR}/lib/libtcl86.dll.a)

# The C++ runtime, libgcc and winpthread go into each executable.
add_link_options(-static)
