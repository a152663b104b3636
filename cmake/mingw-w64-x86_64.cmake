# Cross-build for 64-bit Windows with Debian's mingw-w64 (cmake/mingw-w64.cmake).
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TARNBEK_MINGW_TRIPLE x86_64-w64-mingw32)
set(TARNBEK_MINGW_PACKAGE g++-mingw-w64-x86-64-posix)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
