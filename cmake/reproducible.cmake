# Reproducible builds: the same commit gives the same bytes from any checkout path, at any time.

# No build path goes into a program: the source and build folders are mapped out of __FILE__,
# std::source_location and debug information (a build folder inside the source folder is
# matched by its own, later, mapping). The report's locations use only a file's base name.
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}/= -ffile-prefix-map=${PROJECT_BINARY_DIR}/=)

# A PE file carries its link time unless told not to.
if(WIN32)
  add_link_options(-Wl,--no-insert-timestamp)
endif()

# The folders a package makes are 0755 whatever the builder's umask. The umask still shows in
# the modes of the .deb's own members, so packages are made under umask 022, as
# dpkg-buildpackage makes them.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The times in a package are SOURCE_DATE_EPOCH when the builder sets it, else midnight UTC of
# the version's date (the release's in CHANGELOG.md, as Debian takes it from its changelog, or
# a snapshot's, cmake/release.cmake); a ZIP's times,
# which are local, are given in UTC. cpack reads this file before it packs.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/cpack_source_date.cmake)
file(WRITE ${CPACK_PROJECT_CONFIG_FILE}
     "if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})\n  set(ENV{SOURCE_DATE_EPOCH} ${TARNBEK_VERSION_EPOCH})\nendif()\n"
     "set(ENV{TZ} UTC)\n")
