# SPDX-License-Identifier: GPL-2.0-or-later
# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (the posix
# thread model: std::thread and std::mutex need it). Used by
# scripts/build-windows: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(H8_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${H8_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${H8_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${H8_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${H8_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs run under Wine.
find_program(H8_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(H8_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${H8_WINE})
endif()
