# Installation of the desktop entry, the icon and the manual page, and the Debian package made
# from the installed tree (`cpack -G DEB` in a build folder, or `make package`). The program
# itself is installed by the install(TARGETS) rule next to its executable.

include(GNUInstallDirs)

set(HOP_DATA_DIR ${CMAKE_SOURCE_DIR}/data)

# The manual page names the program's version; everything else is installed as it is.
configure_file(${HOP_DATA_DIR}/hoplarkette.6 ${CMAKE_BINARY_DIR}/hoplarkette.6 @ONLY)

install(FILES ${HOP_DATA_DIR}/hoplarkette.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${HOP_DATA_DIR}/hoplarkette.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_BINARY_DIR}/hoplarkette.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

# --- Debian package -------------------------------------------------------------------------

set(HOP_MAINTAINER "Hoplarkette maintainers <maintainers@hoplarkette.invalid>"
    CACHE STRING "Maintainer named in the Debian package (Name <address>)")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME hoplarkette)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Hoplarkette")
set(CPACK_PACKAGE_CONTACT ${HOP_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "miniature flea circus that lives above the taskbar")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # hoplarkette_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${HOP_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Written out rather than read from the binary, so the package can be made where
# dpkg-shlibdeps is missing. Tk and Tcl draw the stage; Xlib and XCB read the pointer and the keys;
# the Shape and Render extensions (libxext6, libxrender1) make it see-through under a compositor;
# RandR names the primary monitor; libXss tells when the screen saver is on.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libtk8.6 (>= 8.6.0), libtcl8.6 (>= 8.6.0), libx11-6, libx11-xcb1, libxcb1, libxext6, libxrender1, libxrandr2, libxss1, libsystemd0, libstdc++6, libgcc-s1, libc6")
# The Wayland stage draws with cairo, finds its font through fontconfig and reads the keyboard's
# layout with libxkbcommon.
if(HOP_HAVE_WAYLAND)
  string(REPLACE "libstdc++6" "libwayland-client0, libcairo2, libfontconfig1, libxkbcommon0, libstdc++6"
         CPACK_DEBIAN_PACKAGE_DEPENDS "${CPACK_DEBIAN_PACKAGE_DEPENDS}")
endif()
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
# CPack puts the summary above this extended description.
set(CPACK_PACKAGE_DESCRIPTION "Hoplarkette is a borderless, always-on-top strip, 150 pixels high and
as wide as the screen, just above the taskbar. Five flea acts play side
by side (tightrope, trapeze, human cannonball, weight-lifting and
unicycle), two clockwork keys turn at the ends of the stage and three
rows of spectators hop along the front.

Your typing and mouse activity anywhere on the desktop winds the circus:
clicks set off explosions and keystrokes make small bursts. Nothing is
stored. Quit with the red X button or Ctrl+Shift+Q.")

# The input helper is setgid `input` in the package's archive, and the group is made before the
# archive is unpacked.
if(TARGET hoplarkette-input)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${HOP_DATA_DIR}/debian/preinst)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  # CPack hands its scripts only variables named CPACK_*; the package installs under /usr.
  set(CPACK_HOP_DEB_FILE_GROUP ${CMAKE_SOURCE_DIR}/cmake/deb-file-group.py)
  set(CPACK_HOP_HELPER_IN_PACKAGE usr/${CMAKE_INSTALL_LIBEXECDIR}/hoplarkette/hoplarkette-input)
  set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/deb-helper-group.cmake)
endif()

set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build/" "/build-[^/]*/")

include(CPack)
