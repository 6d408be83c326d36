# Cross-compiles for Windows x86-64 with Debian's MinGW-w64 (package
# g++-mingw-w64-x86-64-posix: the POSIX thread model, which std::thread and
# thread_local need). The programs are linked statically, so the .exe files
# run on Windows and under Wine without any DLL beside them.
#
#   cmake -S . -B build-windows -G Ninja \
#     --toolchain cmake/toolchains/mingw-w64-x86_64.cmake -DZENT_DEPS_DIR=build-deps
#
# Tests run under Wine when it is installed (CMAKE_CROSSCOMPILING_EMULATOR).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZENT_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZENT_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZENT_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${ZENT_MINGW_PREFIX}-windres)
set(CMAKE_AR ${ZENT_MINGW_PREFIX}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${ZENT_MINGW_PREFIX}-gcc-ranlib-posix CACHE FILEPATH "")

# Libraries and headers of the target only; programs of the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${ZENT_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(ZENT_WINE NAMES wine64 wine)
if(ZENT_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZENT_WINE})
endif()
