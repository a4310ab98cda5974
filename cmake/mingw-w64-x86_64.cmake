# Cross build for 64-bit Windows with Debian's mingw-w64 (the posix thread
# variant, for std::thread), statically linked so that gkdxf.exe and
# gkdxf-batch.exe run on a bare Windows. Tests run under wine.
#
#   cmake --preset windows && cmake --build --preset windows
#   ctest --preset windows
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(GKDXF_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${GKDXF_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${GKDXF_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${GKDXF_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${GKDXF_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C library's POSIX names for localtime_r and the like.
set(CMAKE_CXX_FLAGS_INIT "-D_POSIX_THREAD_SAFE_FUNCTIONS")

# No DLLs of the compiler's runtime next to the programs: everything static.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Tests and test discovery run the programs under wine64, quietly and in a
# prefix of their own (see the script).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tests/windows/wine-run.sh)
