# Profile-guided optimisation of the program: an instrumented build of it (tarnbek_training)
# lists files made by the project's own generator, to a file and to a pipe, and its counts are
# the profile tarnbek is compiled with. The counts are the same on every machine, at every
# build path and run after run, so every build makes the same program:
# - no value profiles (-fno-profile-values): among them are the alignments of the pointers
#   given to memcpy and memset, recorded as the pointers' bits, which follow address-space
#   randomisation;
# - the name rules, the path lookup and the system-call table (whose openat wrapper runs once
#   for each component) are left out (-fprofile-exclude-files): they run once a run, over the
#   current directory, whose depth and length are the build's; so are the C++ library's
#   templates, whose copies those files call and whose counts the linker may keep in any
#   file's profile.
set(tarnbek_profile_flags -fno-profile-values
    "-fprofile-exclude-files=/include/c[+][+]/|/(file_name|path_lookup|system_calls)[.]cpp$")
get_target_property(tarnbek_sources tarnbek SOURCES)
add_executable(tarnbek_training ${tarnbek_sources})
target_include_directories(tarnbek_training PRIVATE src)
target_link_libraries(tarnbek_training PRIVATE ${TARNBEK_TINFO})
target_compile_options(tarnbek_training PRIVATE -fprofile-generate ${tarnbek_profile_flags} -fprofile-update=single
                       -Wno-array-bounds)
target_link_options(tarnbek_training PRIVATE -fprofile-generate)
# Each training object takes the auxiliary name of tarnbek's object of the same source: the
# functions of its profile are known by ids made from that name, and its counts land where
# tarnbek's compile looks for them.
foreach(source IN LISTS tarnbek_sources)
  set(training "$<STREQUAL:$<TARGET_PROPERTY:NAME>,tarnbek_training>")
  set_property(SOURCE ${source} APPEND PROPERTY COMPILE_OPTIONS
               "$<${training}:-dumpbase>" "$<${training}:CMakeFiles/tarnbek.dir/${source}>")
endforeach()

if(NOT TARGET make_signatures)
  add_executable(make_signatures bench/make_signatures.cpp)
endif()

# The header, rewritten by every training run and compiled into each of tarnbek's files,
# makes a new profile compile them again.
set(tarnbek_profile_header ${CMAKE_CURRENT_BINARY_DIR}/profile/tarnbek_profile.h)
add_custom_command(
  OUTPUT ${tarnbek_profile_header}
  COMMAND ${CMAKE_COMMAND} -DTRAINING=$<TARGET_FILE:tarnbek_training> -DGENERATOR=$<TARGET_FILE:make_signatures>
          -DWORK=${CMAKE_CURRENT_BINARY_DIR}/profile/run
          -DCOUNTS=${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/tarnbek.dir -DHEADER=${tarnbek_profile_header}
          -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/profile_training.cmake
  DEPENDS tarnbek_training make_signatures ${CMAKE_CURRENT_SOURCE_DIR}/cmake/profile_training.cmake
  COMMENT "Training tarnbek for its profile"
  VERBATIM)
add_custom_target(tarnbek_profile DEPENDS ${tarnbek_profile_header})
add_dependencies(tarnbek tarnbek_profile)
# Code the training does not reach (the terminal, the reports) is optimised as it would be
# without a profile, not for size.
target_compile_options(tarnbek PRIVATE -fprofile-use ${tarnbek_profile_flags} -fprofile-partial-training
                       -include ${tarnbek_profile_header})
# The copies made along the profile's hot paths show GCC's bounds analysis branches that no
# input reaches (a copy of 8 bytes out of a number's buffer); the libraries compile the same
# sources with every warning.
target_compile_options(tarnbek PRIVATE -Wno-array-bounds)
# Optimised across its files at the link (the walk and its reader of held records become one
# function): 3 % less CPU on 1,000,000 records to a file, 1 to 2 % on short files. The
# training too, so that it compiles exactly as the program it trains.
set_target_properties(tarnbek tarnbek_training PROPERTIES INTERPROCEDURAL_OPTIMIZATION ON)
