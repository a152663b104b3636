# The training run of the instrumented program (cmake -P, from cmake/profile_guided.cmake): the
# counts of one listing of a generated file to a file and one to a pipe, left beside tarnbek's
# objects. Variables: TRAINING, GENERATOR, WORK, COUNTS (tarnbek's object folder), HEADER
# (written last).

# Counts add up run after run: each training starts from none.
file(GLOB_RECURSE stale "${COUNTS}/*.gcda")
if(stale)
  file(REMOVE ${stale})
endif()
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
# The same run everywhere: no terminal, no locale of the builder's.
set(ENV{LC_ALL} C)
unset(ENV{TERM})

function(run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${WORK}" INPUT_FILE /dev/null ERROR_FILE "${WORK}/errors.txt"
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    file(READ "${WORK}/errors.txt" errors)
    message(FATAL_ERROR "training step failed (${status}): ${ARGN}\n${errors}")
  endif()
endfunction()

run("${GENERATOR}" --records 200000 --seed 1 TRAIN.SIG)
# The file is named as it is spelt, in the current directory: its lookup reads no folder (each
# component of the path is there as spelt), and the name rules and the lookup, whose counts
# follow the build's path, are left out of the profile (profile_guided.cmake). A name such as
# /proc/self/fd/3, upper-cased, would be looked for in / and /proc, whose entries differ from
# machine to machine and moment to moment.
run(sh -c "\"$0\" TRAIN.SIG > listing.out" "${TRAINING}")
run(sh -c "\"$0\" TRAIN.SIG | cat > listing.out" "${TRAINING}")
file(REMOVE_RECURSE "${WORK}")

file(GLOB_RECURSE counts "${COUNTS}/*.gcda")
if(NOT counts)
  message(FATAL_ERROR "the training run left no counts in ${COUNTS}")
endif()
file(WRITE "${HEADER}" "// Compiled into each file of tarnbek, so that a new profile compiles it again.\n")
