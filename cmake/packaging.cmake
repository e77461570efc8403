# Installation of the program, the desktop entry, the icon, the manual page, the AppStream
# metadata and the copyright file, and the Debian package made from the installed tree
# (`cpack -G DEB` in a build folder, or `make package`).
#
# Three install components: `program` (bin/hoplarkette and a desktop entry that starts it from
# PATH) for cmake --install only; `deb`, for the package only, which puts the program in games,
# as Debian keeps its games and desktop toys, with a desktop entry naming it by its full path, and
# adds the Debian changelog; everything else (Unspecified) goes to both.

include(GNUInstallDirs)

set(HOP_DATA_DIR ${CMAKE_SOURCE_DIR}/data)
set(HOP_DEB_PREFIX /usr)
set(HOP_DEB_GAMES_DIR games)

# The manual page names the program's version; it is installed compressed (gzip -9n: no name, no
# time stamp), as is the changelog.
find_program(HOP_GZIP gzip REQUIRED)
configure_file(${HOP_DATA_DIR}/hoplarkette.6 ${CMAKE_BINARY_DIR}/hoplarkette.6 @ONLY)
configure_file(${HOP_DATA_DIR}/debian/changelog ${CMAKE_BINARY_DIR}/deb/changelog COPYONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/hoplarkette.6.gz
                   COMMAND ${HOP_GZIP} -9nkf ${CMAKE_BINARY_DIR}/hoplarkette.6
                   DEPENDS ${CMAKE_BINARY_DIR}/hoplarkette.6 VERBATIM)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/deb/changelog.gz
                   COMMAND ${HOP_GZIP} -9nkf ${CMAKE_BINARY_DIR}/deb/changelog
                   DEPENDS ${CMAKE_BINARY_DIR}/deb/changelog VERBATIM)
add_custom_target(hop_compressed_docs ALL DEPENDS ${CMAKE_BINARY_DIR}/hoplarkette.6.gz ${CMAKE_BINARY_DIR}/deb/changelog.gz)

# The package's desktop entry: the same, with the program's full path in Exec.
file(READ ${HOP_DATA_DIR}/hoplarkette.desktop HOP_DESKTOP)
string(REPLACE "\nExec=hoplarkette\n" "\nExec=${HOP_DEB_PREFIX}/${HOP_DEB_GAMES_DIR}/hoplarkette\n"
       HOP_DEB_DESKTOP "${HOP_DESKTOP}")
if(HOP_DEB_DESKTOP STREQUAL HOP_DESKTOP)
  message(FATAL_ERROR "${HOP_DATA_DIR}/hoplarkette.desktop has no line Exec=hoplarkette")
endif()
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/deb/hoplarkette.desktop CONTENT "${HOP_DEB_DESKTOP}" @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${HOP_DATA_DIR}/hoplarkette.desktop)

install(TARGETS hoplarkette RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
install(FILES ${HOP_DATA_DIR}/hoplarkette.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
        COMPONENT program)

install(TARGETS hoplarkette RUNTIME DESTINATION ${HOP_DEB_GAMES_DIR} COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES ${CMAKE_BINARY_DIR}/deb/hoplarkette.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
        COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES ${CMAKE_BINARY_DIR}/deb/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR}
        COMPONENT deb EXCLUDE_FROM_ALL)

install(FILES ${HOP_DATA_DIR}/hoplarkette.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_BINARY_DIR}/hoplarkette.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
# AppStream names the file after the component's id.
install(FILES ${HOP_DATA_DIR}/hoplarkette.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
        RENAME io.hoplarkette.Hoplarkette.metainfo.xml)
install(FILES ${HOP_DATA_DIR}/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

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
# RandR names the primary monitor; libXss tells when the screen saver is on; the input helper asks
# logind who is at the seat (libsystemd0).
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

# The input helper is shipped 0755 root:root; postinst makes the group `input` where it is missing
# (addgroup, hence adduser) and gives the helper group and mode through dpkg-statoverride, which
# postrm removes on purge.
if(TARGET hoplarkette-input)
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", adduser")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${HOP_DATA_DIR}/debian/postinst ${HOP_DATA_DIR}/debian/postrm)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
endif()

# One package from the shared files and the package's own (the `deb` component).
set(CPACK_PACKAGING_INSTALL_PREFIX ${HOP_DEB_PREFIX})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL Unspecified deb)

set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build/" "/build-[^/]*/")

include(CPack)
