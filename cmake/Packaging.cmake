# Installing the documentation and building the Debian package.
#
# The binary's own install rule stands in the top-level CMakeLists.txt; this
# file adds the manual page and the changelog (gzip-compressed, as Debian
# installs them), the copyright file, and the CPack settings for a .deb whose
# version follows project(VERSION), whose dependencies dpkg-shlibdeps
# computes from the built binary, and whose bytes depend only on the sources.

# gzip -n leaves out the name and time stamp, so the same file always gives
# the same bytes. Without gzip the files are installed as they are.
find_program(MARGINO_GZIP gzip)

# Installs `source` into `destination`, gzip-compressed under the name
# `name`.gz (built by the target `target`), or as it is without gzip.
function(margino_install_gzipped target source name destination)
  if(NOT MARGINO_GZIP)
    install(FILES ${source} DESTINATION ${destination} RENAME ${name})
    return()
  endif()
  set(copy ${PROJECT_BINARY_DIR}/gz/${target}/${name})
  add_custom_command(OUTPUT ${copy}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/gz/${target}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
    COMMAND ${MARGINO_GZIP} -9nf ${copy}
    DEPENDS ${source}
    COMMENT "Compressing ${name}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${copy}.gz)
  install(FILES ${copy}.gz DESTINATION ${destination})
endfunction()

margino_install_gzipped(manpage ${PROJECT_SOURCE_DIR}/docs/margino.1 margino.1
  ${CMAKE_INSTALL_MANDIR}/man1)
# The licence in the form Debian reads it, the package's history, and the
# short German description the banner names (code page 437, CR LF).
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${PROJECT_SOURCE_DIR}/docs/MARGINO.DOC
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
margino_install_gzipped(changelog ${PROJECT_SOURCE_DIR}/packaging/changelog changelog
  ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME margino)

# Completion: bash-completion loads share/bash-completion/completions/NAME
# under /usr and /usr/local alike; zsh looks in share/zsh/vendor-completions
# under /usr, where packages put it, and in share/zsh/site-functions under
# any other prefix. The prefix is known only when installing (cpack installs
# into /usr), so the zsh directory is chosen then.
install(FILES ${PROJECT_SOURCE_DIR}/completion/margino.bash
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions RENAME margino)
install(CODE "set(margino_zsh_source \"${PROJECT_SOURCE_DIR}/completion/_margino\")
  set(margino_datarootdir \"${CMAKE_INSTALL_DATAROOTDIR}\")")
install(CODE [[
  if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set(margino_zsh_dir vendor-completions)
  else()
    set(margino_zsh_dir site-functions)
  endif()
  file(INSTALL ${margino_zsh_source}
    DESTINATION "${CMAKE_INSTALL_PREFIX}/${margino_datarootdir}/zsh/${margino_zsh_dir}")
]])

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

# Every time stamp in the package is the last commit's, so two builds of the
# same sources give the same bytes. cpack reads it when it packs (see the
# file below), so a commit made after configuring counts too.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/PackageEpoch.cmake)
set(CPACK_MARGINO_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/PackageStrip.cmake)

include(CPack)
