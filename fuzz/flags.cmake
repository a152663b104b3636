# The fuzz build compiles everything with libFuzzer's coverage and the sanitizers, the
# project's own libraries included, so the fuzz targets link the ordinary libraries.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "TARNBEK_FUZZ needs clang (libFuzzer): use the fuzz preset (cmake --preset fuzz)")
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g)
add_link_options(-fsanitize=address,undefined)
