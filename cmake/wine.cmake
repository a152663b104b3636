# Running the Windows build under wine on this machine: a prefix inside the build folder,
# never the home folder's, and a persistent wineserver for the test run (tests/wine/).
# The loader that runs a program of the build's own width in its own process: wine64 for
# 64-bit, wine (Debian's wine32) for 32-bit. wine64 hands a 32-bit program on to another
# process, which a signal to the one started never reaches; without wine32 it runs the
# program as nothing at all, exit 0 and no output.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(tarnbek_wine_loader wine)
  set(tarnbek_wine_package wine32)
  set(tarnbek_wine_package_debian wine32:i386)
else()
  set(tarnbek_wine_loader wine64)
  set(tarnbek_wine_package wine64)
  set(tarnbek_wine_package_debian wine64)
endif()
find_program(TARNBEK_WINE NAMES ${tarnbek_wine_loader} PATHS /usr/lib/wine /usr/lib64/wine NO_DEFAULT_PATH)
if(tarnbek_wine_loader STREQUAL "wine64")
  find_program(TARNBEK_WINE NAMES wine64 wine)
endif()
# One 64-bit wineserver serves the programs of both widths.
find_program(TARNBEK_WINESERVER NAMES wineserver64 PATHS /usr/lib/wine /usr/lib64/wine NO_DEFAULT_PATH)
find_program(TARNBEK_WINESERVER NAMES wineserver64 wineserver)
if(NOT TARNBEK_WINE OR NOT TARNBEK_WINESERVER)
  message(STATUS "${tarnbek_wine_package} not found (Debian: ${tarnbek_wine_package_debian}): the Windows tests are built but cannot run here, and the test run fails until it is installed")
  return()
endif()
set(TARNBEK_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
configure_file(${CMAKE_SOURCE_DIR}/tests/wine/run_under_wine.sh.in ${CMAKE_BINARY_DIR}/wine/run_under_wine @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
configure_file(${CMAKE_SOURCE_DIR}/tests/wine/wine_server.sh.in ${CMAKE_BINARY_DIR}/wine/wine_server @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# Every test of a Windows program runs through it (add_test puts it in front).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine/run_under_wine)
set(TARNBEK_WINE_READY ON)
