# Install rules for the manual page and the Debian package made by CPack.
# The page is installed gzip-compressed, as Debian keeps its manual pages.

find_program(TARNBEK_GZIP gzip REQUIRED)
set(TARNBEK_MAN_PAGE ${CMAKE_CURRENT_SOURCE_DIR}/man/tarnbek.1)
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

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnbek)
set(CPACK_PACKAGE_VENDOR "tarnbek developers")
set(CPACK_PACKAGE_CONTACT "tarnbek developers <tarnbek@localhost>")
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
# The depends come from the libraries the binary really links (libc6; libtinfo6 unless it is
# linked in, as libstdc++ and libgcc are); without dpkg-shlibdeps they are given by hand.
find_program(TARNBEK_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(TARNBEK_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
elseif(TARNBEK_TINFO STREQUAL TARNBEK_TINFO_STATIC)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34)")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), libtinfo6 (>= 6)")
endif()
include(CPack)
