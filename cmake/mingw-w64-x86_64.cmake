# Cross-building for 64-bit Windows with Debian's MinGW-w64 (GCC 12, posix thread model, so that
# std::thread and std::mutex are available).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TARMEL_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TARMEL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TARMEL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TARMEL_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${TARMEL_MINGW_TRIPLE}-gcc-ar-posix)
set(CMAKE_RANLIB ${TARMEL_MINGW_TRIPLE}-gcc-ranlib-posix)

# Libraries and headers come from the MinGW sysroot and the folder the Windows libraries were
# built into (scripts/build-windows-deps.sh); programs are the build host's.
set(CMAKE_FIND_ROOT_PATH /usr/${TARMEL_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Runs cross-built test programs under Wine (gtest_discover_tests and ctest use it).
set(CMAKE_CROSSCOMPILING_EMULATOR wine)

# The runtime libraries are linked in, so the executable needs no DLL of the tool chain.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
