# Cross-compiling for x86_64 Windows with MinGW-w64, the test build (posix thread model: googletest and
# the test programs use the C++ library's threads and locks; the engine's own code uses Win32 primitives
# only, which the i686 build, without those parts of the library, enforces).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KVT_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER   ${KVT_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KVT_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER  ${KVT_TRIPLET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${KVT_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run.sh)
