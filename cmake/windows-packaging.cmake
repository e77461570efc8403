# The Windows program and what ships with it: a GUI-subsystem executable with the flea icon, an
# application manifest and a version record, installed as the portable folder
#   bin/    hoplarkette.exe, tcl86.dll, tk86.dll, zlib1.dll
#   lib/    tcl8.6, tk8.6 (only the scripts and encodings the program needs)
# Tcl looks for its library in ../lib/tcl8.6 beside its DLL, so the two levels matter. The
# Makefile zips this folder (`make windows`); `cpack -G NSIS` makes an installer of it.

set(HOP_DATA_DIR ${CMAKE_SOURCE_DIR}/data)

# --- Resources --------------------------------------------------------------------------------

enable_language(RC)
find_program(HOP_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(HOP_MAGICK convert REQUIRED)

# The icon, drawn from the flea of data/hoplarkette.svg at the sizes Explorer asks for.
set(HOP_ICON ${CMAKE_BINARY_DIR}/hoplarkette.ico)
set(HOP_ICON_SIZES 16 24 32 48 64 256)
set(HOP_ICON_PNGS "")
set(HOP_ICON_COMMANDS "")
foreach(size ${HOP_ICON_SIZES})
  set(png ${CMAKE_BINARY_DIR}/icon/flea-${size}.png)
  list(APPEND HOP_ICON_PNGS ${png})
  list(APPEND HOP_ICON_COMMANDS COMMAND ${HOP_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${HOP_DATA_DIR}/hoplarkette.svg)
endforeach()
add_custom_command(OUTPUT ${HOP_ICON}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icon
  ${HOP_ICON_COMMANDS}
  COMMAND ${HOP_MAGICK} ${HOP_ICON_PNGS} ${HOP_ICON}
  DEPENDS ${HOP_DATA_DIR}/hoplarkette.svg
  COMMENT "Drawing the program's icon"
  VERBATIM)

set(HOP_VERSION_QUAD ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0)
set(HOP_MANIFEST ${CMAKE_BINARY_DIR}/hoplarkette.exe.manifest)
configure_file(${HOP_DATA_DIR}/hoplarkette.exe.manifest.in ${HOP_MANIFEST} @ONLY)
configure_file(${HOP_DATA_DIR}/hoplarkette.rc.in ${CMAKE_BINARY_DIR}/hoplarkette.rc @ONLY)
set_source_files_properties(${CMAKE_BINARY_DIR}/hoplarkette.rc PROPERTIES OBJECT_DEPENDS "${HOP_ICON};${HOP_MANIFEST}")

# No console window: started from Explorer or at logon the program shows only its stage.
target_sources(hoplarkette PRIVATE ${CMAKE_BINARY_DIR}/hoplarkette.rc)
set_target_properties(hoplarkette PROPERTIES WIN32_EXECUTABLE ON)

# --- The portable folder ----------------------------------------------------------------------

install(FILES ${HOP_TCLTK_DIR}/bin/tcl86.dll ${HOP_TCLTK_DIR}/bin/tk86.dll ${HOP_TCLTK_DIR}/bin/zlib1.dll
        DESTINATION bin)
# Tcl: its start-up scripts and the Windows code pages (the system encoding is one of them).
install(DIRECTORY ${HOP_TCLTK_DIR}/lib/tcl8.6 DESTINATION lib
        FILES_MATCHING PATTERN "*.tcl" PATTERN "tclIndex" PATTERN "cp*.enc"
        PATTERN "http1.0" EXCLUDE PATTERN "opt0.4" EXCLUDE PATTERN "msgs" EXCLUDE PATTERN "tzdata" EXCLUDE)
# Tk: the scripts that Tk_Init sources and the ttk themes' scripts.
install(DIRECTORY ${HOP_TCLTK_DIR}/lib/tk8.6 DESTINATION lib
        FILES_MATCHING PATTERN "*.tcl" PATTERN "tclIndex"
        PATTERN "demos" EXCLUDE PATTERN "images" EXCLUDE PATTERN "msgs" EXCLUDE)

# --- Installer (cpack -G NSIS, with Debian's nsis) -------------------------------------------

# Installing (and so cpack) takes what `make windows` has built instead of building every target,
# the tests among them, first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_GENERATOR NSIS)
set(CPACK_PACKAGE_NAME Hoplarkette)
set(CPACK_PACKAGE_VENDOR Hoplarkette)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "miniature flea circus that lives above the taskbar")
set(HOP_SETUP_NAME hoplarkette-${PROJECT_VERSION}-win64-setup)
set(CPACK_PACKAGE_FILE_NAME ${HOP_SETUP_NAME})
set(CPACK_PACKAGE_INSTALL_DIRECTORY Hoplarkette)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Hoplarkette)
set(CPACK_STRIP_FILES ON)
# A Start-menu entry "Hoplarkette" for bin/hoplarkette.exe; the uninstaller comes with it.
set(CPACK_PACKAGE_EXECUTABLES hoplarkette Hoplarkette)
set(CPACK_NSIS_INSTALLED_ICON_NAME bin\\\\hoplarkette.exe)
set(CPACK_NSIS_MUI_ICON ${HOP_ICON})
set(CPACK_NSIS_MUI_UNIICON ${HOP_ICON})
set(CPACK_NSIS_DISPLAY_NAME Hoplarkette)
set(CPACK_NSIS_PACKAGE_NAME Hoplarkette)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_EXECUTABLES_DIRECTORY bin)
# A 64-bit installer for a 64-bit program, into "Program Files", without a licence page.
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_IGNORE_LICENSE_PAGE ON)
set(CPACK_NSIS_MUI_FINISHPAGE_RUN hoplarkette.exe)
include(CPack)

# `make windows` builds both packages: the portable ZIP (the installed folder as hoplarkette/ in
# it) and the installer. Each is made again only when the program or these rules changed.
set(HOP_ZIP ${CMAKE_BINARY_DIR}/hoplarkette-${PROJECT_VERSION}-win64.zip)
set(HOP_SETUP ${CMAKE_BINARY_DIR}/${HOP_SETUP_NAME}.exe)
add_custom_command(OUTPUT ${HOP_ZIP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${CMAKE_BINARY_DIR}/zip ${HOP_ZIP}
  COMMAND ${CMAKE_COMMAND} --install ${CMAKE_BINARY_DIR} --prefix ${CMAKE_BINARY_DIR}/zip/hoplarkette --strip
  COMMAND ${CMAKE_COMMAND} -E chdir ${CMAKE_BINARY_DIR}/zip zip -q -r -9 ${HOP_ZIP} hoplarkette
  DEPENDS hoplarkette ${CMAKE_CURRENT_LIST_FILE}
  COMMENT "Writing ${HOP_ZIP}"
  VERBATIM)
add_custom_command(OUTPUT ${HOP_SETUP}
  COMMAND ${CMAKE_CPACK_COMMAND} -G NSIS
  DEPENDS ${HOP_ZIP}
  COMMENT "Writing ${HOP_SETUP}"
  VERBATIM)
add_custom_target(windows_packages DEPENDS ${HOP_ZIP} ${HOP_SETUP})
