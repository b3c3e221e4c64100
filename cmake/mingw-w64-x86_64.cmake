# Cross-compiles for Windows x64 with Debian's mingw-w64 (package g++-mingw-w64-x86-64-posix).
#
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DCMAKE_PREFIX_PATH=<prefix holding pugixml, GoogleTest and RapidJSON built for Windows>
#
# The posix threads variant of the compiler is used: its libstdc++ has std::thread and friends.
# Libraries are searched only below CMAKE_FIND_ROOT_PATH and CMAKE_PREFIX_PATH, never in the
# build machine's own /usr, whose Linux libraries and glibc headers must not leak into the build.
# Set CMAKE_CROSSCOMPILING_EMULATOR to a Wine command to run the tests (scripts/windows.sh does).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(PMC_MINGW_TRIPLET x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${PMC_MINGW_TRIPLET}-gcc-posix ${PMC_MINGW_TRIPLET}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${PMC_MINGW_TRIPLET}-g++-posix ${PMC_MINGW_TRIPLET}-g++
             REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${PMC_MINGW_TRIPLET}-windres)
find_program(CMAKE_AR NAMES ${PMC_MINGW_TRIPLET}-gcc-ar-posix ${PMC_MINGW_TRIPLET}-ar)
find_program(CMAKE_RANLIB NAMES ${PMC_MINGW_TRIPLET}-gcc-ranlib-posix ${PMC_MINGW_TRIPLET}-ranlib)

list(APPEND CMAKE_FIND_ROOT_PATH /usr/${PMC_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
