# Cross-build for 64-bit Arm Linux with Debian's cross compiler (g++-aarch64-linux-gnu), against
# the arm64 multiarch libraries (dpkg --add-architecture arm64; libncurses-dev:arm64,
# libgtest-dev:arm64, libgmock-dev:arm64). The tests run under qemu-user; no binfmt is needed.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# qemu-aarch64 WITHOUT -L: with the arm64 multiarch libc installed, the emulator finds the
# loader and libraries at the target's own paths. Given -L /usr/aarch64-linux-gnu as well, a
# program loads the cross toolchain's glibc beside the multiarch one, two glibc versions in one
# process, and every fork() child spins.
find_program(TARNBEK_QEMU qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${TARNBEK_QEMU})
