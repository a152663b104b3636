# The tests of the Windows build, run under wine. Each test binary is one ctest test: one
# wine process per case would start wine hundreds of times.

# The host-free unit tests, as on Linux.
add_executable(unit_tests ${TARNBEK_HOST_FREE_UNIT_TESTS})
target_link_libraries(unit_tests PRIVATE tarnbek_core tarnbek_fakes GTest::gmock GTest::gtest_main)

# The Win32 host itself, over a temporary directory.
add_executable(windows_host_tests
  windows/console_video_test.cpp
  windows/win32_dos_test.cpp
  windows/win32_names_test.cpp
  windows/windows_signals_test.cpp
)
target_include_directories(windows_host_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(windows_host_tests PRIVATE tarnbek_windows_host tarnbek_core tarnbek_fakes GTest::gtest_main)

# For the end-to-end tests: another program holding a file open without sharing.
add_executable(hold_file windows/hold_file.cpp)
target_link_options(hold_file PRIVATE -municode)

# The yardstick of bench/console_benchmark.sh, cross-built with the tests that it needs beside it.
add_executable(console_yardstick ${PROJECT_SOURCE_DIR}/bench/console_yardstick.cpp)
target_link_options(console_yardstick PRIVATE -municode)
set_target_properties(console_yardstick PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# Without wine nothing here can run: one test fails naming the package, so that the test run
# never passes on the build machine's own checks alone (cmake/wine.cmake said so at configure).
if(NOT TARNBEK_WINE_READY)
  tarnbek_missing_test(wine "${tarnbek_wine_package} not found: install ${tarnbek_wine_package_debian} and configure again, the Windows tests cannot run without it")
endif()

if(TARNBEK_WINE_READY)
  add_test(NAME wine.start COMMAND ${CMAKE_BINARY_DIR}/wine/wine_server start)
  add_test(NAME wine.stop COMMAND ${CMAKE_BINARY_DIR}/wine/wine_server stop)
  set_tests_properties(wine.start PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)
  set_tests_properties(wine.stop PROPERTIES FIXTURES_CLEANUP wine)
  # Passed only with GoogleTest's own word for it: a loader of the wrong width runs a program
  # as nothing, exit 0 and no output.
  foreach(binary unit_tests windows_host_tests)
    add_test(NAME ${binary} COMMAND ${binary} --gtest_color=no)
    set_tests_properties(${binary} PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 600
                         PASS_REGULAR_EXPRESSION "\\[  PASSED  \\] [0-9]+ tests?\\."
                         FAIL_REGULAR_EXPRESSION "\\[  FAILED  \\]")
  endforeach()
endif()

# The end-to-end tests are the native test program pointed at tarnbek.exe under wine. It is
# built natively beside the cross-build, with the Linux tarnbek and the generator, against
# which the Windows build's bytes are compared.
if(TARNBEK_WINE_READY)
  set(TARNBEK_WINE_RUN ${CMAKE_BINARY_DIR}/wine/run_under_wine)
  set(TARNBEK_EXE ${CMAKE_BINARY_DIR}/tarnbek.exe)
  configure_file(wine/tarnbek.sh.in ${CMAKE_BINARY_DIR}/wine/tarnbek @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  include(ExternalProject)
  set(native ${CMAKE_BINARY_DIR}/native)
  ExternalProject_Add(native_e2e
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${native}
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DTARNBEK_BENCH=ON -DTARNBEK_WERROR=${TARNBEK_WERROR} -DTARNBEK_REQUIRE_TESTS=ON
    BUILD_COMMAND ${CMAKE_COMMAND} --build ${native} --target e2e_tests console_tests tarnbek make_signatures
    BUILD_ALWAYS ON
    INSTALL_COMMAND "")
  add_test(NAME e2e_tests COMMAND ${native}/tests/e2e_tests --gtest_color=no)
  set_tests_properties(e2e_tests PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 900
    ENVIRONMENT "LC_ALL=C.UTF-8;TARNBEK_HOST=windows;TARNBEK_UNDER_TEST=${CMAKE_BINARY_DIR}/wine/tarnbek;TARNBEK_REFERENCE=${native}/tarnbek;TARNBEK_MAKE_SIGNATURES=${native}/make_signatures;TARNBEK_SAMPLE=${PROJECT_SOURCE_DIR}/samples/sample.sig;TARNBEK_WINE_RUN=${TARNBEK_WINE_RUN};TARNBEK_EXE=${TARNBEK_EXE};TARNBEK_HOLD_FILE=$<TARGET_FILE:hold_file>")
endif()

# The console tests: tarnbek.exe in tmux panes under wine, the screen read back from the pane.
find_program(TARNBEK_TMUX tmux)
if(TARNBEK_WINE_READY AND NOT TARNBEK_TMUX)
  message(STATUS "tmux not found (Debian: tmux): the console tests in tmux panes (console_tests) are left out")
endif()
if(TARNBEK_WINE_READY AND TARNBEK_TMUX)
  add_test(NAME console_tests COMMAND ${native}/tests/console_tests --gtest_color=no)
  set_tests_properties(console_tests PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 900
    ENVIRONMENT "LC_ALL=C.UTF-8;TARNBEK_WINE_RUN=${TARNBEK_WINE_RUN};TARNBEK_EXE=${TARNBEK_EXE}")
endif()

# ConsoleVideo over screen buffers of its own needs a console, which wine gives a program on
# a terminal only: the same cases again under script(1), on a pseudo-terminal.
find_program(TARNBEK_SCRIPT script)
if(TARNBEK_WINE_READY AND NOT TARNBEK_SCRIPT)
  message(STATUS "script not found (Debian: bsdutils): ConsoleVideo's cases on a console of their own (console_video_tests) are left out")
endif()
if(TARNBEK_WINE_READY AND TARNBEK_SCRIPT)
  # Its report goes to a file, not to the console, which would draw it between escape sequences.
  set(log ${CMAKE_CURRENT_BINARY_DIR}/console_video_tests.log)
  add_test(NAME console_video_tests
    COMMAND ${TARNBEK_SCRIPT} -qec "'${TARNBEK_WINE_RUN}' '$<TARGET_FILE:windows_host_tests>' --gtest_color=no --gtest_filter=ConsoleVideo* > '${log}' 2>&1; s=$?; cat '${log}'; exit $s" /dev/null)
  set_tests_properties(console_video_tests PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 300
                       PASS_REGULAR_EXPRESSION "\\[  PASSED  \\] [0-9]+ tests?\\."
                       FAIL_REGULAR_EXPRESSION "\\[  FAILED  \\]")
endif()
