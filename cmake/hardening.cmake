# The program reads files that may be hostile: it and the libraries it is made of are built
# with at least what Debian builds its own packages with (tests/install/check_hardening.sh
# holds the result). Included after every target of the program exists.
#
# Not under the sanitizers or for fuzzing, whose run time replaces the checked string and memory
# functions and whose own checks are stronger; not in the Windows build, whose PE keeps the
# characteristics its linker gives it (address-space randomisation, high-entropy addresses, no
# executing of data), checked by the same script.
if(WIN32 OR TARNBEK_SANITIZE OR TARNBEK_FUZZ OR NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  return()
endif()
include(CheckCXXCompilerFlag)
include(CheckPIESupported)
check_pie_supported(LANGUAGES CXX)

# 3 checks the sizes the compiler can only know at run time as well; a glibc or a compiler too
# old for it takes it as 2.
set(TARNBEK_FORTIFY_LEVEL 3 CACHE STRING "The _FORTIFY_SOURCE level of the program's build")

set(tarnbek_hardening -fstack-protector-strong)
# Where the compiler has no probes for this CPU (clang on some), it is left out, not refused.
check_cxx_compiler_flag(-fstack-clash-protection TARNBEK_HAS_STACK_CLASH)
if(TARNBEK_HAS_STACK_CLASH)
  list(APPEND tarnbek_hardening -fstack-clash-protection)
endif()
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i[3-6]86)$")
  list(APPEND tarnbek_hardening -fcf-protection)
endif()

set(tarnbek_program_targets tarnbek tarnbek_core tarnbek_glyphs ${TARNBEK_HOST_LIBRARY})
if(TARGET tarnbek_training)
  # The profile's training must compile exactly as the program it trains.
  list(APPEND tarnbek_program_targets tarnbek_training)
endif()
foreach(target IN LISTS tarnbek_program_targets)
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_compile_options(${target} PRIVATE ${tarnbek_hardening})
  # The checked functions need the optimiser; glibc warns without it.
  target_compile_options(${target} PRIVATE
    "$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=${TARNBEK_FORTIFY_LEVEL}>")
endforeach()
foreach(target tarnbek tarnbek_training)
  if(TARGET ${target})
    target_link_options(${target} PRIVATE ${tarnbek_hardening} LINKER:-z,relro,-z,now)
  endif()
endforeach()
# The benchmark's two yardsticks are built as the program is, so that they pay what it pays.
foreach(target minimal_reader mapped_reader)
  if(TARGET ${target})
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_compile_options(${target} PRIVATE ${tarnbek_hardening}
                           "$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=${TARNBEK_FORTIFY_LEVEL}>")
    target_link_options(${target} PRIVATE ${tarnbek_hardening} LINKER:-z,relro,-z,now)
  endif()
endforeach()
