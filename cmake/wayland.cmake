# The Wayland stage (src/wayland): built when pkg-config finds the Wayland client library, cairo,
# fontconfig, libxkbcommon (the keyboard's layout) and wayland-scanner, and the layer-shell protocol description is installed (Debian:
# librust-wayland-protocols-dev, whose version is part of its path). Defines HOP_HAVE_WAYLAND
# and builds src/wayland with the generated protocol code as its own library. Without them src/wayland compiles to
# nothing and the program behaves as before.

pkg_check_modules(WAYLAND IMPORTED_TARGET wayland-client cairo fontconfig xkbcommon)
pkg_get_variable(HOP_WAYLAND_SCANNER wayland-scanner wayland_scanner)
file(GLOB HOP_LAYER_SHELL_XML
     /usr/share/cargo/registry/wayland-protocols-*/wlr-protocols/unstable/wlr-layer-shell-unstable-v1.xml)
file(GLOB HOP_VIRTUAL_POINTER_XML
     /usr/share/cargo/registry/wayland-protocols-*/wlr-protocols/unstable/wlr-virtual-pointer-unstable-v1.xml)
set(HOP_XDG_SHELL_XML /usr/share/wayland-protocols/stable/xdg-shell/xdg-shell.xml)
# A fractional output scale: the scale the compositor prefers, and a buffer of any size shown at
# the surface's size (wayland-protocols).
set(HOP_FRACTIONAL_SCALE_XML /usr/share/wayland-protocols/staging/fractional-scale/fractional-scale-v1.xml)
set(HOP_VIEWPORTER_XML /usr/share/wayland-protocols/stable/viewporter/viewporter.xml)
# The newest version when several are installed.
list(SORT HOP_LAYER_SHELL_XML COMPARE NATURAL ORDER DESCENDING)
list(SORT HOP_VIRTUAL_POINTER_XML COMPARE NATURAL ORDER DESCENDING)
if(HOP_LAYER_SHELL_XML)
  list(GET HOP_LAYER_SHELL_XML 0 HOP_LAYER_SHELL_XML)
endif()

option(HOP_WAYLAND "Build the Wayland stage when its libraries are found" ON)
set(HOP_HAVE_WAYLAND OFF)
if(HOP_WAYLAND AND WAYLAND_FOUND AND HOP_WAYLAND_SCANNER AND EXISTS "${HOP_LAYER_SHELL_XML}"
   AND EXISTS "${HOP_XDG_SHELL_XML}" AND EXISTS "${HOP_FRACTIONAL_SCALE_XML}" AND EXISTS "${HOP_VIEWPORTER_XML}")
  set(HOP_HAVE_WAYLAND ON)
endif()
message(STATUS "Wayland stage: ${HOP_HAVE_WAYLAND}")

# Generates the client header and code of protocol `xml` as <name>-client.h and <name>.c in the
# build tree and answers the code's path in `out`.
function(hop_wayland_protocol xml name out)
  set(dir ${CMAKE_BINARY_DIR}/protocols)
  add_custom_command(
    OUTPUT ${dir}/${name}-client.h ${dir}/${name}.c
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${HOP_WAYLAND_SCANNER} client-header ${xml} ${dir}/${name}-client.h
    COMMAND ${HOP_WAYLAND_SCANNER} private-code ${xml} ${dir}/${name}.c
    DEPENDS ${xml}
    VERBATIM)
  set(${out} ${dir}/${name}.c ${dir}/${name}-client.h PARENT_SCOPE)
endfunction()

if(HOP_HAVE_WAYLAND)
  enable_language(C)
  hop_wayland_protocol(${HOP_LAYER_SHELL_XML} wlr-layer-shell-unstable-v1 HOP_LAYER_SHELL_CODE)
  hop_wayland_protocol(${HOP_XDG_SHELL_XML} xdg-shell HOP_XDG_SHELL_CODE)
  hop_wayland_protocol(${HOP_FRACTIONAL_SCALE_XML} fractional-scale-v1 HOP_FRACTIONAL_SCALE_CODE)
  hop_wayland_protocol(${HOP_VIEWPORTER_XML} viewporter HOP_VIEWPORTER_CODE)
  add_library(hop_wayland_protocols STATIC ${HOP_LAYER_SHELL_CODE} ${HOP_XDG_SHELL_CODE} ${HOP_FRACTIONAL_SCALE_CODE}
              ${HOP_VIEWPORTER_CODE})
  target_include_directories(hop_wayland_protocols PUBLIC ${CMAKE_BINARY_DIR}/protocols)
  target_link_libraries(hop_wayland_protocols PUBLIC PkgConfig::WAYLAND)
  hop_folder_library(hop_wayland wayland)
  target_compile_definitions(hop_wayland PUBLIC HOP_HAVE_WAYLAND=1)
  target_link_libraries(hop_wayland PUBLIC hop_app hop_loop hop_platform hop_render hop_stage hop_wayland_protocols)
  target_link_libraries(hoplarkette_core INTERFACE hop_wayland)
  # The tests' pointer: a virtual pointer client (the test harness only).
  if(HOP_VIRTUAL_POINTER_XML)
    list(GET HOP_VIRTUAL_POINTER_XML 0 HOP_VIRTUAL_POINTER_XML)
    hop_wayland_protocol(${HOP_VIRTUAL_POINTER_XML} wlr-virtual-pointer-unstable-v1 HOP_VIRTUAL_POINTER_CODE)
    add_library(hop_virtual_pointer_protocol STATIC EXCLUDE_FROM_ALL ${HOP_VIRTUAL_POINTER_CODE})
    target_link_libraries(hop_virtual_pointer_protocol PUBLIC hop_wayland_protocols)
  endif()
endif()
