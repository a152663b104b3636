# The ZIP for Windows made by CPack: tarnbek.exe, the user's part of README, the Windows
# manual, the licence and the changelog as plain text, with CR LF line ends. The manual is
# formatted here by groff, as man would show it.

find_program(TARNBEK_GROFF groff REQUIRED)
set(TARNBEK_TEXT_DIR ${CMAKE_CURRENT_BINARY_DIR}/package-text)
# -P-cbou: plain characters, no overstriking for bold or underline; -rLL: 78 columns.
add_custom_command(
  OUTPUT ${TARNBEK_TEXT_DIR}/TARNBEK.TXT ${TARNBEK_TEXT_DIR}/README.TXT
  COMMAND ${CMAKE_COMMAND} -E make_directory ${TARNBEK_TEXT_DIR}
  COMMAND ${TARNBEK_GROFF} -man -Tascii -P-cbou -rLL=78n ${TARNBEK_WINDOWS_MAN_PAGE} > ${TARNBEK_TEXT_DIR}/tarnbek.man.txt
  COMMAND ${CMAKE_COMMAND} -DIN=${TARNBEK_TEXT_DIR}/tarnbek.man.txt -DOUT=${TARNBEK_TEXT_DIR}/TARNBEK.TXT
          -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/windows_text.cmake
  COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_CURRENT_SOURCE_DIR}/README.md -DOUT=${TARNBEK_TEXT_DIR}/README.TXT
          -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/readme_text.cmake
  DEPENDS ${TARNBEK_WINDOWS_MAN_PAGE} ${CMAKE_CURRENT_SOURCE_DIR}/README.md ${CMAKE_CURRENT_SOURCE_DIR}/cmake/windows_text.cmake
          ${CMAKE_CURRENT_SOURCE_DIR}/cmake/readme_text.cmake
  COMMENT "Formatting the manual page and README as Windows text"
  VERBATIM)
add_custom_target(tarnbek_package_text ALL DEPENDS ${TARNBEK_TEXT_DIR}/TARNBEK.TXT ${TARNBEK_TEXT_DIR}/README.TXT)
install(FILES ${TARNBEK_TEXT_DIR}/README.TXT ${TARNBEK_TEXT_DIR}/TARNBEK.TXT DESTINATION .)

# The licence and the changelog, as LICENSE.TXT and CHANGES.TXT.
foreach(pair LICENSE:LICENSE.TXT CHANGELOG.md:CHANGES.TXT)
  string(REPLACE ":" ";" pair ${pair})
  list(GET pair 0 source)
  list(GET pair 1 text)
  add_custom_command(
    OUTPUT ${TARNBEK_TEXT_DIR}/${text}
    COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_CURRENT_SOURCE_DIR}/${source} -DOUT=${TARNBEK_TEXT_DIR}/${text}
            -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/windows_text.cmake
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${source} ${CMAKE_CURRENT_SOURCE_DIR}/cmake/windows_text.cmake
    COMMENT "Writing ${text}"
    VERBATIM)
  list(APPEND tarnbek_release_texts ${TARNBEK_TEXT_DIR}/${text})
endforeach()
add_custom_target(tarnbek_release_text ALL DEPENDS ${tarnbek_release_texts})
install(FILES ${tarnbek_release_texts} DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME tarnbek)
set(CPACK_PACKAGE_VENDOR "tarnbek developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "list the records of a DOS signature file")
set(CPACK_SYSTEM_NAME win64)
# The ZIP holds the program as the build links it, stripped by the link itself: strip run by
# cpack would write a time stamp into the PE header (binutils takes SOURCE_DATE_EPOCH or the
# time of day), where the link writes none.
target_link_options(tarnbek PRIVATE $<$<CONFIG:Release,MinSizeRel>:-s>)
set(CPACK_STRIP_FILES OFF)
include(CPack)
