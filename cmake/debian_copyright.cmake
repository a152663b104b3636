# Writes the Debian copyright file, in its machine-readable format, from the project's LICENSE:
# cmake -DIN=LICENSE -DOUT=copyright -P debian_copyright.cmake
# LICENSE is the MIT licence, which Debian names Expat: its copyright line and its text are taken.
file(STRINGS ${IN} lines)
set(holder "")
set(text "")
set(after_holder FALSE)
foreach(line IN LISTS lines)
  if(line MATCHES "^Copyright \\(c\\) (.+)$")
    set(holder "${CMAKE_MATCH_1}")
    set(after_holder TRUE)
  elseif(after_holder)
    if(line STREQUAL "")
      # A blank line inside a field is a lone full stop.
      string(APPEND text " .\n")
    else()
      string(APPEND text " ${line}\n")
    endif()
  endif()
endforeach()
if(holder STREQUAL "")
  message(FATAL_ERROR "${IN} has no line \"Copyright (c) YEAR HOLDER\"")
endif()
string(REGEX REPLACE "^ \\.\n" "" text "${text}")
file(WRITE ${OUT} "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: tarnbek

Files: *
Copyright: ${holder}
License: Expat

License: Expat
${text}")
