# The fuzz build compiles everything with libFuzzer's coverage and the sanitizers, the
# project's own libraries included, so the fuzz targets link the ordinary libraries. The
# harnesses and the standard library's templates are left without coverage
# (coverage_ignore.txt): the fuzzer learns nothing from them, and each run is faster.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "TARNBEK_FUZZ needs clang (libFuzzer): use the fuzz preset (cmake --preset fuzz)")
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g
                    -fsanitize-coverage-ignorelist=${PROJECT_SOURCE_DIR}/fuzz/coverage_ignore.txt)
add_link_options(-fsanitize=address,undefined)
