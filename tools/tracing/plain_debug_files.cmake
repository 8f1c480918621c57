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
foreach(file IN LISTS files)
  file(RELATIVE_PATH name "${SOURCE}" "${file}")
  set(copy "${TARGET}/${name}")
  # Up to date when the copy is newer than its file (IS_NEWER_THAN is also true for equal times).
  if(NOT EXISTS "${copy}" OR "${file}" IS_NEWER_THAN "${copy}")
    get_filename_component(folder "${copy}" DIRECTORY)
    file(MAKE_DIRECTORY "${folder}")
    # Written beside it first: a copy broken off half-way is never found by its name.
    execute_process(COMMAND "${ELFCOMPRESS}" -q -t none -o "${copy}.part" "${file}"
                    RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
    if(result EQUAL 0 AND EXISTS "${copy}.part")
      file(RENAME "${copy}.part" "${copy}")
      math(EXPR written "${written} + 1")
    else()
      file(REMOVE "${copy}.part" "${copy}")
    endif()
  endif()
endforeach()
if(written GREATER 0)
  message(STATUS "Plain debug files: ${written} copies written to ${TARGET}")
endif()
file(TOUCH "${STAMP}")
