# Embeds files (form files, PNG glyphs, image strips) in a program as resources
# of the resource store (platform/objects/resources.h).
#   kv_add_resources(<target> [BASE <dir>] <files>...)
# A file's resource name is its path relative to BASE (default: the project's root),
# e.g. "crossing/forms/mashtab.form". The registrations are linked whole into the
# target, so they are kept even when nothing refers to them by symbol.
set(KV_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/embed_resources.cmake)

function(kv_add_resources target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "BASE" "")
  if(NOT arg_BASE)
    set(arg_BASE ${PROJECT_SOURCE_DIR})
  endif()
  set(entries "")
  set(files "")
  foreach(f IN LISTS arg_UNPARSED_ARGUMENTS)
    get_filename_component(abs ${f} ABSOLUTE)
    file(RELATIVE_PATH name ${arg_BASE} ${abs})
    string(APPEND entries "${name}=${abs}\n")
    list(APPEND files ${abs})
  endforeach()
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.txt)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp)
  file(CONFIGURE OUTPUT ${list_file} CONTENT "${entries}")
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DLIST=${list_file} -DOUT=${out} -P ${KV_EMBED_SCRIPT}
    DEPENDS ${files} ${list_file} ${KV_EMBED_SCRIPT}
    COMMENT "Embedding resources of ${target}")
  add_library(${target}_resources STATIC ${out})
  target_link_libraries(${target}_resources PRIVATE kv_platform_objects)
  target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${target}_resources>")
endfunction()
