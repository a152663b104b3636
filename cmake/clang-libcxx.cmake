# Build with clang 16 and LLVM's C++ library, libc++ (Debian's clang-16, libc++-16-dev and
# libc++abi-16-dev), for this machine.
#
# Debian's GoogleTest (libgtest-dev) is built against libstdc++ and does not link with libc++:
# this build makes its own from the sources in /usr/src/googletest (package googletest).
set(CMAKE_C_COMPILER clang-16)
set(CMAKE_CXX_COMPILER clang++-16)
set(CMAKE_CXX_FLAGS_INIT "-stdlib=libc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-stdlib=libc++")
set(TARNBEK_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources, built with the project's compiler")
