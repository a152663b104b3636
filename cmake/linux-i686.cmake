# Cross-build for 32-bit x86 Linux with Debian's cross compiler (g++-i686-linux-gnu), against
# the i386 multiarch libraries (dpkg --add-architecture i386; libncurses-dev:i386,
# libgtest-dev:i386, libgmock-dev:i386). The x86-64 kernel runs the programs itself: no emulator.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)

# What 32-bit Linux showed: off_t is 32 bits unless _FILE_OFFSET_BITS=64, and stat() of a file
# of 2 GiB or more then fails with EOVERFLOW; the project defines it for every Linux build.
