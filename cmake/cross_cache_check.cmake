# A Windows build folder whose cache holds the build machine's tools: one configured before the
# cross compiler was installed (an older toolchain file went on without it). CMake never looks
# for cached tools again, so the folder would keep building with them: refuse it.
set(tarnbek_foreign_tools "")
foreach(tool CMAKE_CXX_COMPILER CMAKE_AR CMAKE_RANLIB CMAKE_STRIP)
  get_filename_component(tarnbek_tool_name "${${tool}}" NAME)
  if(NOT tarnbek_tool_name MATCHES "^${TARNBEK_MINGW_TRIPLE}-")
    list(APPEND tarnbek_foreign_tools "${tool}=${${tool}}")
  endif()
endforeach()
# CMake fills the per-type flags (-O3 -DNDEBUG for Release) when it first finds the compiler;
# a folder first configured without one keeps them empty.
if(CMAKE_CXX_FLAGS_RELEASE STREQUAL "" AND CMAKE_CXX_FLAGS_DEBUG STREQUAL "")
  list(APPEND tarnbek_foreign_tools "CMAKE_CXX_FLAGS_RELEASE empty")
endif()
if(tarnbek_foreign_tools)
  list(JOIN tarnbek_foreign_tools ", " tarnbek_foreign_tools)
  message(FATAL_ERROR "${CMAKE_BINARY_DIR} was configured with other tools than ${TARNBEK_MINGW_TRIPLE}'s "
                      "(${tarnbek_foreign_tools}): delete the folder (rm -rf ${CMAKE_BINARY_DIR}) and configure again")
endif()
