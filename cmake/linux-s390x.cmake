# Cross-build for 64-bit big-endian IBM Z Linux with Debian's cross compiler
# (g++-s390x-linux-gnu). The tests run under qemu-s390x; no binfmt is needed.
#
# The target's libraries come from a sysroot of the build's own (build-linux-s390x/sysroot):
# s390x multiarch packages may not install beside this machine's amd64 libc: multiarch wants the
# same libc version for both, and the archive can hold a newer amd64 one (here a security
# update, 2.36-9+deb12u15, where s390x has 2.36-9+deb12u14). So the few packages needed are fetched with `apt-get download` and unpacked
# with `dpkg-deb -x` (cmake/unpack_sysroot.sh; apt must know the architecture:
# dpkg --add-architecture s390x && apt-get update). libc6 and libc-bin come along for the
# emulator: the loader and libc, and a big-endian C.UTF-8 locale (the amd64 one in
# /usr/lib/locale is little-endian, and a big-endian libc rejects it).
#
# qemu-s390x (7.2) passes the wrong byte for TIOCSTI on a big-endian guest, so keys put back into
# the terminal's input come back as other bytes; the program is right (it passes natively and on
# the other targets). The tests that type keys through TIOCSTI are skipped under this
# emulator with that reason printed (tests/fixtures/emulator.h; the build names the emulator).
#
# qemu -L shows the program the sysroot for every absolute name found in it, "/" included: the
# sysroot links in the machine's other top-level folders (cmake/unpack_sysroot.sh).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(CMAKE_LIBRARY_ARCHITECTURE s390x-linux-gnu)
set(CMAKE_C_COMPILER s390x-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER s390x-linux-gnu-g++)

get_property(tarnbek_in_try_compile GLOBAL PROPERTY IN_TRY_COMPILE)
if(NOT tarnbek_in_try_compile)
  set(TARNBEK_SYSROOT ${CMAKE_BINARY_DIR}/sysroot)
  execute_process(
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/unpack_sysroot.sh s390x ${TARNBEK_SYSROOT}
            libc6 libc-bin libgcc-s1 libstdc++6 libtinfo6 libncurses6 libncursesw6 libncurses-dev
            libgtest-dev libgmock-dev
    RESULT_VARIABLE tarnbek_unpacked)
  if(NOT tarnbek_unpacked EQUAL 0)
    message(FATAL_ERROR "The s390x sysroot could not be made in ${TARNBEK_SYSROOT}")
  endif()
  # The compiler keeps its own libc (libc6-dev-s390x-cross); the sysroot adds the libraries.
  set(CMAKE_FIND_ROOT_PATH ${TARNBEK_SYSROOT})
  set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
  set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
  set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
  set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
  # Libraries that the sysroot's libraries need, found at link time.
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,-rpath-link,${TARNBEK_SYSROOT}/lib/s390x-linux-gnu")

  find_program(TARNBEK_QEMU qemu-s390x REQUIRED)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TARNBEK_QEMU} -L ${TARNBEK_SYSROOT})
endif()
