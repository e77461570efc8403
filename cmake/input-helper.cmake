# The input helper, hoplarkette-input: built beside the program, installed in
# libexec/hoplarkette, where the program looks for it after its own folder. Its group is `input`
# and its mode 2755: cmake --install sets them on the running system (as root; the group is
# made as a system group where it is missing, as udev makes it). The Debian package ships it
# 0755 root:root and its postinst grants group and mode through dpkg-statoverride
# (data/debian/postinst). Nothing is setuid.

set(HOP_HELPER_DIR ${CMAKE_INSTALL_LIBEXECDIR}/hoplarkette)
set(HOP_HELPER_PATH ${CMAKE_INSTALL_FULL_LIBEXECDIR}/hoplarkette/hoplarkette-input)

# It serves only the user active at the seat, as logind records it: sd-login from libsystemd, or
# from libelogind where elogind stands in for logind (same calls, same files).
pkg_check_modules(HOP_LOGIN IMPORTED_TARGET libsystemd)
if(NOT HOP_LOGIN_FOUND)
  pkg_check_modules(HOP_LOGIN IMPORTED_TARGET libelogind)
endif()
if(NOT HOP_LOGIN_FOUND)
  message(FATAL_ERROR "the input helper needs sd-login: install libsystemd-dev (or libelogind-dev)")
endif()

add_executable(hoplarkette-input ${CMAKE_SOURCE_DIR}/src/input_helper/main.cpp
                                 ${CMAKE_SOURCE_DIR}/src/input_helper/logind_seat.cpp)
target_compile_options(hoplarkette-input PRIVATE ${HOP_WARNINGS})
target_include_directories(hoplarkette-input PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(hoplarkette-input PRIVATE hop_platform_linux PkgConfig::HOP_LOGIN)
target_compile_definitions(hop_platform_linux PRIVATE HOP_INSTALLED_HELPER="${HOP_HELPER_PATH}")
# The program finds its helper in its own folder: building one builds the other.
add_dependencies(hoplarkette hoplarkette-input)

install(TARGETS hoplarkette-input RUNTIME DESTINATION ${HOP_HELPER_DIR}
        PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# Only an install onto the system itself, at the configured prefix, sets group and mode; into a
# staging folder (DESTDIR, CPack's) the mode stays 0755.
install(CODE "
  set(helper \"${HOP_HELPER_PATH}\")
  if(\"\$ENV{DESTDIR}\" STREQUAL \"\" AND CMAKE_INSTALL_PREFIX STREQUAL \"${CMAKE_INSTALL_PREFIX}\")
    execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(uid STREQUAL \"0\")
      execute_process(COMMAND getent group input RESULT_VARIABLE missing OUTPUT_QUIET)
      if(missing)
        execute_process(COMMAND groupadd --system input RESULT_VARIABLE failed)
        if(failed)
          message(FATAL_ERROR \"cannot make the system group 'input' for \${helper}\")
        endif()
      endif()
      execute_process(COMMAND chgrp input \${helper} COMMAND_ERROR_IS_FATAL ANY)
      execute_process(COMMAND chmod 2755 \${helper} COMMAND_ERROR_IS_FATAL ANY)
      message(STATUS \"Input helper: \${helper} is setgid input, mode 2755\")
    else()
      message(STATUS \"Input helper: \${helper} left 0755; as root it would be made setgid input\")
    endif()
  endif()
")
