# How the program itself is built: linked with its C++ run time, and, where the build can run
# what it builds, optimised with the profile of a training run (cmake/profile_guided.cmake).

# Relocating a shared libstdc++ costs more at start-up than all the rest of a short run; the
# Windows build is static already (its toolchain file). Not under the sanitizers, whose run
# time comes shared.
if(NOT WIN32 AND NOT TARNBEK_SANITIZE AND NOT TARNBEK_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_link_options(tarnbek PRIVATE -static-libstdc++ -static-libgcc)
endif()

# On for an optimised native GCC build; a preset or a toolchain file may set it either way (a
# cross build cannot run its training).
set(tarnbek_pgo_default OFF)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT CMAKE_CROSSCOMPILING AND NOT TARNBEK_SANITIZE AND NOT TARNBEK_FUZZ
   AND CMAKE_BUILD_TYPE STREQUAL "Release")
  set(tarnbek_pgo_default ON)
endif()
option(TARNBEK_PGO "Optimise the program with the profile of a training run made in the build" ${tarnbek_pgo_default})

set(TARNBEK_PROGRAM_SOURCES ${TARNBEK_GLYPHS_SOURCES} ${TARNBEK_CORE_SOURCES} ${TARNBEK_HOST_SOURCES})
if(TARNBEK_PGO)
  # Built from its sources, with the profile (the libraries stay as the tests use them).
  target_sources(tarnbek PRIVATE ${TARNBEK_PROGRAM_SOURCES})
  target_include_directories(tarnbek PRIVATE src)
  target_link_libraries(tarnbek PRIVATE ${TARNBEK_TINFO})
else()
  target_link_libraries(tarnbek PRIVATE tarnbek_core ${TARNBEK_HOST_LIBRARY})
endif()
