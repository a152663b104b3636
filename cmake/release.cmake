# What a build says about itself, from the one place each fact is written: the release's version
# from project(), its date from CHANGELOG.md's entry for it (and whether the tree is that release
# or a snapshot after it from the entry "Unreleased"), the copyright line from LICENSE.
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
list(GET tarnbek_versions 0 tarnbek_newest_release)
if(NOT tarnbek_newest_release STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "project() says ${PROJECT_VERSION}, CHANGELOG.md's newest release is ${tarnbek_newest_release}")
endif()

# The version the build says. A tree whose CHANGELOG.md has nothing under "Unreleased" is the
# release itself. Any other tree is a snapshot after it, RELEASE+gitYYYYMMDD (Debian sorts it
# after RELEASE and before the next), dated by the tree's last commit so that two builds of one
# commit agree; without git (a source tarball) by SOURCE_DATE_EPOCH, else by CHANGELOG.md's
# modification time, which `git archive` and tar keep. The numeric versions (the Windows
# resource's FILEVERSION) stay the release's.
if(tarnbek_changelog_unreleased)
  set(tarnbek_snapshot_epoch "")
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --show-toplevel --git-path HEAD --git-path logs/HEAD
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE tarnbek_git RESULT_VARIABLE tarnbek_git_failed
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    string(REPLACE "\n" ";" tarnbek_git "${tarnbek_git}")
    list(LENGTH tarnbek_git tarnbek_git_lines)
    if(NOT tarnbek_git_failed AND tarnbek_git_lines EQUAL 3)
      list(GET tarnbek_git 0 tarnbek_git_top)
      file(REAL_PATH ${tarnbek_git_top} tarnbek_git_top)
      file(REAL_PATH ${PROJECT_SOURCE_DIR} tarnbek_source_real)
      # Only the project's own repository: a tarball unpacked inside another one has no history.
      if(tarnbek_git_top STREQUAL tarnbek_source_real)
        execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
                        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                        OUTPUT_VARIABLE tarnbek_snapshot_epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        # A new commit, checkout or reset moves HEAD or its log: the version is worked out again.
        foreach(tarnbek_git_file IN LISTS tarnbek_git)
          cmake_path(ABSOLUTE_PATH tarnbek_git_file BASE_DIRECTORY ${PROJECT_SOURCE_DIR})
          if(EXISTS ${tarnbek_git_file} AND NOT IS_DIRECTORY ${tarnbek_git_file})
            set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${tarnbek_git_file})
          endif()
        endforeach()
      endif()
    endif()
  endif()
  if(NOT tarnbek_snapshot_epoch MATCHES "^[0-9]+$")
    if("$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
      set(tarnbek_snapshot_epoch $ENV{SOURCE_DATE_EPOCH})
    else()
      file(TIMESTAMP ${PROJECT_SOURCE_DIR}/CHANGELOG.md tarnbek_snapshot_epoch "%s" UTC)
    endif()
  endif()
  set(tarnbek_saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
  set(ENV{SOURCE_DATE_EPOCH} ${tarnbek_snapshot_epoch})
  string(TIMESTAMP TARNBEK_VERSION_DATE "%Y-%m-%d" UTC)
  string(TIMESTAMP tarnbek_snapshot_day "%Y%m%d" UTC)
  set(ENV{SOURCE_DATE_EPOCH} "${tarnbek_saved_epoch}")
  set(TARNBEK_VERSION ${PROJECT_VERSION}+git${tarnbek_snapshot_day})
else()
  set(TARNBEK_VERSION ${PROJECT_VERSION})
  set(TARNBEK_VERSION_DATE ${TARNBEK_RELEASE_DATE})
endif()
# The times in the packages: midnight UTC of the version's date.
tarnbek_date_epoch(${TARNBEK_VERSION_DATE} TARNBEK_VERSION_EPOCH)
message(STATUS "tarnbek ${TARNBEK_VERSION} (${TARNBEK_VERSION_DATE})")

file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE TARNBEK_COPYRIGHT REGEX "^Copyright \\(c\\) ")
if(NOT TARNBEK_COPYRIGHT)
  message(FATAL_ERROR "LICENSE has no line \"Copyright (c) YEAR HOLDER\"")
endif()

# The manual page as installed: its footer names the version and its date.
set(TARNBEK_MAN_PAGE ${PROJECT_BINARY_DIR}/man/tarnbek.1)
configure_file(${PROJECT_SOURCE_DIR}/man/tarnbek.1 ${TARNBEK_MAN_PAGE} @ONLY)
# The Windows manual, formatted into the ZIP, says the same.
set(TARNBEK_WINDOWS_MAN_PAGE ${PROJECT_BINARY_DIR}/man/tarnbek-windows.1)
configure_file(${PROJECT_SOURCE_DIR}/man/tarnbek-windows.1 ${TARNBEK_WINDOWS_MAN_PAGE} @ONLY)
