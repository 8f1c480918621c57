# kv_library_soname(<out var> <library file>): the SONAME of a shared library, the name a
# program loads it by at run time (libdw.so.1 for libdw.so), read from its dynamic section.
function(kv_library_soname out library)
  execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${library} OUTPUT_VARIABLE dump RESULT_VARIABLE rc ERROR_QUIET)
  if(NOT rc EQUAL 0 OR NOT dump MATCHES "SONAME +([^ \n]+)")
    message(FATAL_ERROR "Cannot read the SONAME of ${library}")
  endif()
  set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

# kv_loaded_at_run_time(<macro> <library file> SOURCES <files...> [TARGETS <targets...>]): a library
# the code loads with dlopen when it first needs it instead of linking it. <macro> is defined as the
# library's SONAME for the sources that load it (a source property, so that every target compiling
# them has it) and for the targets named (tests that look whether it is loaded).
function(kv_loaded_at_run_time macro library)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "SOURCES;TARGETS")
  kv_library_soname(soname "${library}")
  set_property(SOURCE ${arg_SOURCES} DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} APPEND PROPERTY
               COMPILE_DEFINITIONS ${macro}="${soname}")
  foreach(target IN LISTS arg_TARGETS)
    if(TARGET ${target})
      target_compile_definitions(${target} PRIVATE ${macro}="${soname}")
    endif()
  endforeach()
endfunction()
