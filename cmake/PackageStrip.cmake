# Run by cpack after it has installed (and stripped) the files it packs:
# drops the compiler's .comment section from the programs (and /P's drawing
# module), as Debian's own packaging does, since nothing reads it at run time.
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
