# Running the Windows build under wine on this machine: a prefix inside the build folder,
# never the home folder's, and a persistent wineserver for the test run (tests/wine/).
find_program(TARNBEK_WINE NAMES wine64 PATHS /usr/lib/wine /usr/lib64/wine NO_DEFAULT_PATH)
find_program(TARNBEK_WINE NAMES wine64 wine)
find_program(TARNBEK_WINESERVER NAMES wineserver64 PATHS /usr/lib/wine /usr/lib64/wine NO_DEFAULT_PATH)
find_program(TARNBEK_WINESERVER NAMES wineserver64 wineserver)
if(NOT TARNBEK_WINE OR NOT TARNBEK_WINESERVER)
  message(STATUS "wine64 not found: the Windows tests are built but cannot run here")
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
