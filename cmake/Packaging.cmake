# Installing the manual page and building the Debian package.
#
# The binary's own install rule stands in the top-level CMakeLists.txt; this
# file adds the manual page (gzip-compressed, as Debian installs manual pages)
# and the CPack settings for a .deb whose version follows project(VERSION)
# and whose dependencies dpkg-shlibdeps computes from the built binary.

set(MARGINO_MANPAGE ${PROJECT_SOURCE_DIR}/docs/margino.1)

# gzip -n leaves out the name and time stamp, so the same page always gives
# the same bytes. Without gzip the page is installed as it is.
find_program(MARGINO_GZIP gzip)
if(MARGINO_GZIP)
  set(MARGINO_MANPAGE_COPY ${PROJECT_BINARY_DIR}/man/margino.1)
  set(MARGINO_MANPAGE_GZ ${MARGINO_MANPAGE_COPY}.gz)
  add_custom_command(OUTPUT ${MARGINO_MANPAGE_GZ}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND ${CMAKE_COMMAND} -E copy ${MARGINO_MANPAGE} ${MARGINO_MANPAGE_COPY}
    COMMAND ${MARGINO_GZIP} -9nf ${MARGINO_MANPAGE_COPY}
    DEPENDS ${MARGINO_MANPAGE}
    COMMENT "Compressing the manual page"
    VERBATIM)
  add_custom_target(manpage ALL DEPENDS ${MARGINO_MANPAGE_GZ})
  install(FILES ${MARGINO_MANPAGE_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  install(FILES ${MARGINO_MANPAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# cpack installs what is built and builds nothing itself: the package test
# runs cpack while other tests run the built programs, which a rebuild
# would replace under their feet.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME margino)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Margino developers")
set(CPACK_PACKAGE_CONTACT "Margino developers <margino@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "view, remove, copy, export and write ZIP archive comments")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The summary is the package's synopsis, this its long description.
set(CPACK_PACKAGE_DESCRIPTION "Margino manages the archive comment of ZIP archives from a terminal: it
shows the comment of one archive or of every archive matching a wildcard,
removes it, copies it from one archive into another, exports it byte for
byte into a .ANS file and sets it from a text file. It talks German in code
page 437, shown as UTF-8 in a UTF-8 locale, edits only the last bytes of an
archive in place, and tells every failure apart by its exit status.")

include(CPack)
