# Writes, for every separate debug file under SOURCE/.build-id, a copy whose debug sections are stored
# plain, at the same place under TARGET/.build-id. libdw inflates every compressed debug section of a
# file when it opens it (the C library's: 10 MB from 4 MB, most of a first crash report's time); a plain
# copy is mapped and read where it lies. The copies are found by build-id, so a copy whose library has
# since been updated is never taken for the new one.
#   cmake -DSOURCE=/usr/lib/debug -DTARGET=<folder> -DELFCOMPRESS=<eu-elfcompress> -DSTAMP=<file> -P ...
foreach(var SOURCE TARGET ELFCOMPRESS STAMP)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "plain_debug_files: ${var} is not set")
  endif()
endforeach()
file(GLOB files LIST_DIRECTORIES false "${SOURCE}/.build-id/*/*.debug")
set(written 0)
set(indexed 0)
foreach(file IN LISTS files)
  file(RELATIVE_PATH name "${SOURCE}" "${file}")
  set(copy "${TARGET}/${name}")
  string(REGEX REPLACE "\\.debug$" ".locations" index "${copy}")
  # Up to date when the copy is newer than its file (IS_NEWER_THAN is also true for equal times).
  if(NOT EXISTS "${copy}" OR "${file}" IS_NEWER_THAN "${copy}")
    get_filename_component(folder "${copy}" DIRECTORY)
    file(MAKE_DIRECTORY "${folder}")
    file(REMOVE "${index}")
    # Written beside it first: a copy broken off half-way is never found by its name.
    execute_process(COMMAND "${ELFCOMPRESS}" -q -t none -o "${copy}.part" "${file}"
                    RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
    if(result EQUAL 0 AND EXISTS "${copy}.part")
      file(RENAME "${copy}.part" "${copy}")
      math(EXPR written "${written} + 1")
    else()
      file(REMOVE "${copy}.part" "${copy}")
      continue()
    endif()
  endif()
  # The index: written again when its copy or the tool is newer. A file the tool cannot index keeps
  # none, and the library is then named through libdw from the copy.
  if(NOT EXISTS "${index}" OR "${copy}" IS_NEWER_THAN "${index}" OR "${INDEXER}" IS_NEWER_THAN "${index}")
    execute_process(COMMAND "${INDEXER}" "${copy}" "${index}" RESULT_VARIABLE result OUTPUT_QUIET
                    ERROR_VARIABLE error)
    if(result EQUAL 0)
      math(EXPR indexed "${indexed} + 1")
    else()
      file(REMOVE "${index}")
      string(STRIP "${error}" error)
      message(STATUS "Plain debug files: no location index of ${copy}: ${error}")
    endif()
  endif()
endforeach()
if(written GREATER 0 OR indexed GREATER 0)
  message(STATUS "Plain debug files: ${written} copies and ${indexed} location indexes written to ${TARGET}")
endif()
file(TOUCH "${STAMP}")
