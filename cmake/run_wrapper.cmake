# How the tests start the build's own programs: the program itself, or in a cross-build a
# wrapper script generated beside it that runs it under CMAKE_CROSSCOMPILING_EMULATOR (qemu-user:
# without binfmt, a test program run under the emulator cannot exec another target's program).
# The wrapper is perl, not sh: a shell started in a removed directory complains on standard
# error, and tarnbek's report of that case must be all there is.

# Sets `out_var` to the path that runs `target`.
function(tarnbek_run_path target out_var)
  if(CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR AND NOT WIN32)
    set(command "")
    foreach(word IN LISTS CMAKE_CROSSCOMPILING_EMULATOR)
      string(APPEND command "'${word}', ")
    endforeach()
    set(wrapper ${CMAKE_BINARY_DIR}/run/${target})
    get_property(made GLOBAL PROPERTY TARNBEK_RUN_WRAPPER_${target})
    if(NOT made)
      set_property(GLOBAL PROPERTY TARNBEK_RUN_WRAPPER_${target} ON)
      file(GENERATE OUTPUT ${wrapper}
           CONTENT "#!/usr/bin/perl\n# ${target} under the build's emulator.\nmy @run = (${command}'$<TARGET_FILE:${target}>', @ARGV);\nexec { $run[0] } @run or die \"$run[0]: $!\\n\";\n"
           FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    endif()
    set(${out_var} ${wrapper} PARENT_SCOPE)
  else()
    set(${out_var} $<TARGET_FILE:${target}> PARENT_SCOPE)
  endif()
endfunction()

# The emulator's name, for the tests that skip what a known emulator fault keeps from working
# (TARNBEK_EMULATOR in their environment; empty in a native build).
set(TARNBEK_EMULATOR_NAME "")
if(CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR AND NOT WIN32)
  list(GET CMAKE_CROSSCOMPILING_EMULATOR 0 tarnbek_emulator_program)
  get_filename_component(TARNBEK_EMULATOR_NAME ${tarnbek_emulator_program} NAME)
endif()
