# The ZIP for Windows made by CPack: tarnbek.exe and the sample its manual's example lists,
# beside texts for Windows users: README.TXT (packaging/windows/), the Windows manual formatted
# by groff, the licence and the released entries of the changelog, all plain text with CR LF
# line ends (cmake/windows_text.cmake).

find_program(TARNBEK_GROFF groff REQUIRED)
set(TARNBEK_TEXT_DIR ${CMAKE_CURRENT_BINARY_DIR}/package-text)
set(tarnbek_windows_text ${CMAKE_CURRENT_SOURCE_DIR}/cmake/windows_text.cmake)
# -P-cbou: plain characters, no overstriking for bold or underline; -rLL: 78 columns; -rHY=0:
# no word broken at a line's end, which a reader searching the text would miss.
add_custom_command(
  OUTPUT ${TARNBEK_TEXT_DIR}/TARNBEK.TXT
  COMMAND ${CMAKE_COMMAND} -E make_directory ${TARNBEK_TEXT_DIR}
  COMMAND ${TARNBEK_GROFF} -man -Tascii -P-cbou -rLL=78n -rHY=0 ${TARNBEK_WINDOWS_MAN_PAGE} > ${TARNBEK_TEXT_DIR}/tarnbek.man.txt
  COMMAND ${CMAKE_COMMAND} -DIN=${TARNBEK_TEXT_DIR}/tarnbek.man.txt -DOUT=${TARNBEK_TEXT_DIR}/TARNBEK.TXT
          -P ${tarnbek_windows_text}
  DEPENDS ${TARNBEK_WINDOWS_MAN_PAGE} ${tarnbek_windows_text}
  COMMENT "Formatting the manual page as Windows text"
  VERBATIM)
add_custom_command(
  OUTPUT ${TARNBEK_TEXT_DIR}/CHANGES.TXT
  COMMAND ${CMAKE_COMMAND} -E make_directory ${TARNBEK_TEXT_DIR}
  COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_CURRENT_SOURCE_DIR}/CHANGELOG.md -DOUT=${TARNBEK_TEXT_DIR}/changes.txt
          -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/changes_text.cmake
  COMMAND ${CMAKE_COMMAND} -DIN=${TARNBEK_TEXT_DIR}/changes.txt -DOUT=${TARNBEK_TEXT_DIR}/CHANGES.TXT
          -P ${tarnbek_windows_text}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/CHANGELOG.md ${CMAKE_CURRENT_SOURCE_DIR}/cmake/changes_text.cmake
          ${CMAKE_CURRENT_SOURCE_DIR}/cmake/changelog_entries.cmake ${tarnbek_windows_text}
  COMMENT "Writing CHANGES.TXT"
  VERBATIM)
set(tarnbek_release_texts ${TARNBEK_TEXT_DIR}/TARNBEK.TXT ${TARNBEK_TEXT_DIR}/CHANGES.TXT)

# README.TXT and the licence, as they stand but for their line ends.
foreach(pair packaging/windows/README.TXT:README.TXT LICENSE:LICENSE.TXT)
  string(REPLACE ":" ";" pair ${pair})
  list(GET pair 0 source)
  list(GET pair 1 text)
  add_custom_command(
    OUTPUT ${TARNBEK_TEXT_DIR}/${text}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TARNBEK_TEXT_DIR}
    COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_CURRENT_SOURCE_DIR}/${source} -DOUT=${TARNBEK_TEXT_DIR}/${text}
            -P ${tarnbek_windows_text}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${source} ${tarnbek_windows_text}
    COMMENT "Writing ${text}"
    VERBATIM)
  list(APPEND tarnbek_release_texts ${TARNBEK_TEXT_DIR}/${text})
endforeach()
add_custom_target(tarnbek_release_text ALL DEPENDS ${tarnbek_release_texts})
install(FILES ${tarnbek_release_texts} DESTINATION .)
# The sample that the manual's example and README.TXT list.
install(FILES samples/sample.sig DESTINATION . RENAME SAMPLE.SIG)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME tarnbek)
set(CPACK_PACKAGE_VERSION ${TARNBEK_VERSION})
set(CPACK_PACKAGE_VENDOR "tarnbek developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "list the records of a DOS signature file")
set(CPACK_SYSTEM_NAME win64)
# The ZIP holds the program as the build links it, stripped by the link itself: strip run by
# cpack would write a time stamp into the PE header (binutils takes SOURCE_DATE_EPOCH or the
# time of day), where the link writes none.
target_link_options(tarnbek PRIVATE $<$<CONFIG:Release,MinSizeRel>:-s>)
set(CPACK_STRIP_FILES OFF)
include(CPack)
