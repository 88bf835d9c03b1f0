# Read by cpack before it packs: fixes the time stamp every file in the
# package gets, unless the caller has set SOURCE_DATE_EPOCH. It is the time
# of the last commit, or, outside a git checkout, the time of the
# changelog's newest entry; so the package's bytes follow from the sources.
if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  return()
endif()
set(margino_epoch "")
find_program(MARGINO_GIT git)
if(MARGINO_GIT AND EXISTS ${CPACK_MARGINO_SOURCE_DIR}/.git)
  execute_process(COMMAND ${MARGINO_GIT} -C ${CPACK_MARGINO_SOURCE_DIR} log -1 --format=%ct
    OUTPUT_VARIABLE margino_epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
find_program(MARGINO_PARSECHANGELOG dpkg-parsechangelog)
if(NOT margino_epoch MATCHES "^[0-9]+$" AND MARGINO_PARSECHANGELOG)
  execute_process(COMMAND ${MARGINO_PARSECHANGELOG}
      -l ${CPACK_MARGINO_SOURCE_DIR}/packaging/changelog -STimestamp
    OUTPUT_VARIABLE margino_epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(margino_epoch MATCHES "^[0-9]+$")
  set(ENV{SOURCE_DATE_EPOCH} ${margino_epoch})
endif()
