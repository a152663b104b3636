# What both Windows cross-builds share, for Debian's mingw-w64 (the POSIX thread model, whose
# libstdc++ has std::thread and <mutex>): one static .exe, no DLLs beyond Windows' own. The
# toolchain file that includes it sets CMAKE_SYSTEM_PROCESSOR, TARNBEK_MINGW_TRIPLE and
# TARNBEK_MINGW_PACKAGE (the compiler's Debian package). cmake/cross_cache_check.cmake
# refuses a folder configured with other tools.
set(CMAKE_SYSTEM_NAME Windows)

# Without the cross compiler CMake would go on with the build machine's ar and strip and no
# optimisation flags, and keep them in the folder's cache after the compiler is installed.
find_program(TARNBEK_MINGW_CXX ${TARNBEK_MINGW_TRIPLE}-g++-posix)
if(NOT TARNBEK_MINGW_CXX)
  message(FATAL_ERROR "${TARNBEK_MINGW_TRIPLE}-g++-posix not found (Debian: ${TARNBEK_MINGW_PACKAGE}): install it and configure again")
endif()

set(CMAKE_C_COMPILER ${TARNBEK_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TARNBEK_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TARNBEK_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TARNBEK_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
