# kv_library_soname(<out var> <library file>): the SONAME of a shared library, the name a
# program loads it by at run time (libdw.so.1 for libdw.so), read from its dynamic section.
function(kv_library_soname out library)
  execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${library} OUTPUT_VARIABLE dump RESULT_VARIABLE rc ERROR_QUIET)
  if(NOT rc EQUAL 0 OR NOT dump MATCHES "SONAME +([^ \n]+)")
    message(FATAL_ERROR "Cannot read the SONAME of ${library}")
  endif()
  set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()
