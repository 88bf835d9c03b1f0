# Run by cpack after it has installed (and stripped) the files it packs:
# gives every directory the usual mode whatever the umask of the build (the
# directories are made under it, so a clone made and built under umask 077
# would pack drwx------; the files get their modes from the install rules),
# and drops the compiler's .comment section from the programs (and /P's
# drawing module), as Debian's own packaging does, since nothing reads it at
# run time.
file(CHMOD_RECURSE ${CPACK_TEMPORARY_INSTALL_DIRECTORY} DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
find_program(MARGINO_OBJCOPY objcopy)
if(NOT MARGINO_OBJCOPY)
  return()
endif()
file(GLOB_RECURSE margino_programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/bin/*"
  "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/lib/margino/modules/*")
foreach(program ${margino_programs})
  execute_process(COMMAND ${MARGINO_OBJCOPY} --remove-section=.comment ${program}
    RESULT_VARIABLE margino_result)
  if(NOT margino_result EQUAL 0)
    message(FATAL_ERROR "objcopy failed on ${program}")
  endif()
endforeach()
