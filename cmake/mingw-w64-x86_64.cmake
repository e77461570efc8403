# Cross-building for 64-bit Windows with Debian's MinGW-w64 compilers:
#   cmake -S . -B build/windows --toolchain cmake/mingw-w64-x86_64.cmake
# The -posix variants are the ones with std::thread and std::mutex, which GoogleTest needs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(HOP_MINGW_HOST x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${HOP_MINGW_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${HOP_MINGW_HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${HOP_MINGW_HOST}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${HOP_MINGW_HOST})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Windows programs made here (the tests) run through Wine in the project's own prefix.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/windows-wine)
