# CHANGES.TXT of the Windows ZIP: CHANGELOG.md's released entries (not "Unreleased") as plain
# text for Notepad, headings underlined and code marks dropped; windows_text.cmake then gives it
# CR LF line ends. cmake -DIN=CHANGELOG.md -DOUT=CHANGES.TXT -P changes_text.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/changelog_entries.cmake)
tarnbek_read_changelog(${IN} versions)
if(NOT versions)
  message(FATAL_ERROR "${IN} has no released entry")
endif()

# A heading and, beneath it, a line of the character given, as long as the heading.
function(underlined title character out_var)
  string(LENGTH "${title}" length)
  string(REPEAT "${character}" ${length} line)
  set(${out_var} "${title}\n${line}\n" PARENT_SCOPE)
endfunction()

string(ASCII 1 semicolon)
underlined("tarnbek: the changes in each release" "=" text)
foreach(version IN LISTS versions)
  underlined("${version} (${tarnbek_changelog_date_${version}})" "=" heading)
  string(APPEND text "\n\n${heading}\n")
  foreach(line IN LISTS tarnbek_changelog_text_${version})
    string(REPLACE "${semicolon}" ";" line "${line}")
    string(REPLACE "`" "" line "${line}")
    if(line MATCHES "^### (.*)$")
      underlined("${CMAKE_MATCH_1}" "-" line)
      string(APPEND text "${line}")
    else()
      string(APPEND text "${line}\n")
    endif()
  endforeach()
endforeach()
# One empty line at the end of each entry, none at the end of the file.
string(REGEX REPLACE "\n\n\n+" "\n\n" text "${text}")
string(REGEX REPLACE "\n+$" "\n" text "${text}")
file(WRITE ${OUT} "${text}")
