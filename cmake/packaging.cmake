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
# releases as a Debian changelog (a native package's is changelog.gz).
set(TARNBEK_DOC_DIR ${CMAKE_CURRENT_BINARY_DIR}/doc)
add_custom_command(
  OUTPUT ${TARNBEK_DOC_DIR}/copyright ${TARNBEK_DOC_DIR}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_CURRENT_SOURCE_DIR}/LICENSE -DOUT=${TARNBEK_DOC_DIR}/copyright
          -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/debian_copyright.cmake
  COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_CURRENT_SOURCE_DIR}/CHANGELOG.md -DOUT=${TARNBEK_DOC_DIR}/changelog
          -DPACKAGE=tarnbek -DMAINTAINER=${TARNBEK_PACKAGE_MAINTAINER}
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
# The depends come from the libraries the binary really links (libc6 and libtinfo6; libstdc++
# and libgcc are linked in); without dpkg-shlibdeps they are given by hand.
find_program(TARNBEK_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(TARNBEK_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), libtinfo6 (>= 6)")
endif()
include(CPack)
