# What a release says about itself, from the one place each fact is written: the version from
# project(), its date from CHANGELOG.md's entry for it, the copyright line from LICENSE.
include(${CMAKE_CURRENT_LIST_DIR}/changelog_entries.cmake)

set(TARNBEK_PACKAGE_MAINTAINER "tarnbek developers <tarnbek@example.org>" CACHE STRING
    "The maintainer named in the Debian package and its changelog (\"Name <address>\")")

set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/LICENSE)
tarnbek_read_changelog(${PROJECT_SOURCE_DIR}/CHANGELOG.md tarnbek_versions)
if(NOT DEFINED tarnbek_changelog_date_${PROJECT_VERSION})
  message(FATAL_ERROR "CHANGELOG.md has no entry \"## ${PROJECT_VERSION} (YYYY-MM-DD)\" for the version of project()")
endif()
set(TARNBEK_RELEASE_DATE ${tarnbek_changelog_date_${PROJECT_VERSION}})
tarnbek_date_epoch(${TARNBEK_RELEASE_DATE} TARNBEK_RELEASE_EPOCH)

file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE TARNBEK_COPYRIGHT REGEX "^Copyright \\(c\\) ")
if(NOT TARNBEK_COPYRIGHT)
  message(FATAL_ERROR "LICENSE has no line \"Copyright (c) YEAR HOLDER\"")
endif()

# The manual page as installed: its footer names the version and the release's date.
set(TARNBEK_MAN_PAGE ${PROJECT_BINARY_DIR}/man/tarnbek.1)
configure_file(${PROJECT_SOURCE_DIR}/man/tarnbek.1 ${TARNBEK_MAN_PAGE} @ONLY)
# The Windows manual, formatted into the ZIP, says the same.
set(TARNBEK_WINDOWS_MAN_PAGE ${PROJECT_BINARY_DIR}/man/tarnbek-windows.1)
configure_file(${PROJECT_SOURCE_DIR}/man/tarnbek-windows.1 ${TARNBEK_WINDOWS_MAN_PAGE} @ONLY)
