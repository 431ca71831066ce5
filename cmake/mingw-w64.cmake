# Cross-compiles the Windows engine vespin.exe with Debian's mingw-w64
# (packages g++-mingw-w64-x86-64-posix and, for the tablebase prober,
# gcc-mingw-w64-x86-64-posix):
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
#   cmake --build build-windows --target vespin
#
# The posix thread model is the one whose std::thread works. The code runs
# on any x86-64 with POPCNT. The unit tests are not cross-built: they run
# on this machine against the executable under Wine (scripts/test.sh
# windows).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# This machine's CPU says nothing about the one that will run the engine.
set(VESPIN_NATIVE OFF CACHE BOOL "Optimise for the building machine's CPU")
set(VESPIN_TESTS OFF CACHE BOOL "Build the unit tests")
