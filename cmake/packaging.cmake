# Install rules for the manual page, the copyright and changelog, and the Debian package made
# by CPack. The page and the changelog are installed gzip-compressed, as Debian keeps them.

find_program(TARNBEK_GZIP gzip REQUIRED)
set(TARNBEK_MAN_GZ ${CMAKE_CURRENT_BINARY_DIR}/man/tarnbek.1.gz)
# -n leaves the name and time stamp out, so the package is the same from build to build.
add_custom_command(
  OUTPUT ${TARNBEK_MAN_GZ}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
  COMMAND ${TARNBEK_GZIP} -9 -n -c ${TARNBEK_MAN_PAGE} > ${TARNBEK_MAN_GZ}
  DEPENDS ${TARNBEK_MAN_PAGE}
  COMMENT "Compressing the manual page"
  VERBATIM)
add_custom_target(tarnbek_man ALL DEPENDS ${TARNBEK_MAN_GZ})
install(FILES ${TARNBEK_MAN_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# share/doc/tarnbek: LICENSE as Debian's machine-readable copyright file, and CHANGELOG.md's
# releases (and a snapshot's unreleased entries) as a Debian changelog (a native package's is
# changelog.gz).
set(TARNBEK_DOC_DIR ${CMAKE_CURRENT_BINARY_DIR}/doc)
add_custom_command(
  OUTPUT ${TARNBEK_DOC_DIR}/copyright ${TARNBEK_DOC_DIR}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_CURRENT_SOURCE_DIR}/LICENSE -DOUT=${TARNBEK_DOC_DIR}/copyright
          -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/debian_copyright.cmake
  COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_CURRENT_SOURCE_DIR}/CHANGELOG.md -DOUT=${TARNBEK_DOC_DIR}/changelog
          -DPACKAGE=tarnbek -DMAINTAINER=${TARNBEK_PACKAGE_MAINTAINER}
          -DVERSION=${TARNBEK_VERSION} -DVERSION_DATE=${TARNBEK_VERSION_DATE}
          -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/debian_changelog.cmake
  COMMAND ${TARNBEK_GZIP} -9 -n -f ${TARNBEK_DOC_DIR}/changelog
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/CHANGELOG.md
          ${CMAKE_CURRENT_SOURCE_DIR}/cmake/debian_copyright.cmake
          ${CMAKE_CURRENT_SOURCE_DIR}/cmake/debian_changelog.cmake
          ${CMAKE_CURRENT_SOURCE_DIR}/cmake/changelog_entries.cmake
  COMMENT "Writing the copyright file and the Debian changelog"
  VERBATIM)
add_custom_target(tarnbek_doc ALL DEPENDS ${TARNBEK_DOC_DIR}/copyright ${TARNBEK_DOC_DIR}/changelog.gz)
install(FILES ${TARNBEK_DOC_DIR}/copyright ${TARNBEK_DOC_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnbek)
set(CPACK_PACKAGE_VERSION ${TARNBEK_VERSION})
set(CPACK_PACKAGE_VENDOR "tarnbek developers")
# A distributor sets TARNBEK_PACKAGE_MAINTAINER to their own name and address.
set(CPACK_PACKAGE_CONTACT "${TARNBEK_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "list the records of a DOS signature file")
# CPack puts the summary on the Description line and this text beneath it.
set(CPACK_PACKAGE_DESCRIPTION "tarnbek lists the signature records of a signature file (magic\n\
9g8QP2Va): each record's number, name, version and length, and beneath it\n\
the jump conditions that name a destination function or offset. At a\n\
terminal it shows the listing as a PC text screen would, redirected it\n\
writes lines ending in CR LF.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The depends are what the program really needs, as dpkg-shlibdeps reads them from the libraries
# it links and the symbol versions it takes from them (libc6 and libtinfo6; libstdc++ and libgcc
# are linked in). A list written by hand goes stale as soon as the program calls a newer
# function (arc4random needs glibc 2.36) and the package then installs where the program cannot
# start, so the .deb is not made without it; CPack's DEB generator also needs `file` for it.
# cpack reads the check below (in its project config file) before it packs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
file(APPEND ${CPACK_PROJECT_CONFIG_FILE} [=[
if(CPACK_GENERATOR STREQUAL "DEB")
  cmake_policy(PUSH)
  cmake_policy(SET CMP0109 NEW)  # a tool is found only where it can be run
  foreach(tool dpkg-shlibdeps file)
    find_program(tarnbek_tool ${tool} NO_CACHE NO_CMAKE_SYSTEM_PATH)  # on the PATH, as it is run
    if(NOT tarnbek_tool)
      message(FATAL_ERROR "The Debian package needs dpkg-shlibdeps and file, which read the libraries "
                          "and versions the program needs: apt-get install dpkg-dev file (${tool} is missing)")
    endif()
    unset(tarnbek_tool)
  endforeach()
  cmake_policy(POP)
endif()
]=])
find_program(TARNBEK_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(TARNBEK_FILE file)
if(NOT TARNBEK_DPKG_SHLIBDEPS OR NOT TARNBEK_FILE)
  message(STATUS "The Debian package (cpack -G DEB) needs dpkg-shlibdeps and file: apt-get install dpkg-dev file")
endif()
include(CPack)
