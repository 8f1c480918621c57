# The help PDFs of both programs, written at build time from their text sources by tools/make_help.py
# (python3-reportlab) into the programs' folder (build/bin), where their help actions open them:
#   kv_add_help_pdfs(<target> <source.txt>...)   each <name>.txt becomes bin/<name>.pdf
function(kv_add_help_pdfs target)
  set(outputs)
  foreach(source IN LISTS ARGN)
    get_filename_component(name ${source} NAME_WE)
    set(pdf ${PROJECT_BINARY_DIR}/bin/${name}.pdf)
    add_custom_command(OUTPUT ${pdf}
                       COMMAND ${KV_ORACLE_PYTHON} ${PROJECT_SOURCE_DIR}/tools/make_help.py ${source} ${pdf}
                       DEPENDS ${source} ${PROJECT_SOURCE_DIR}/tools/make_help.py
                       COMMENT "Writing the help file ${name}.pdf" VERBATIM)
    list(APPEND outputs ${pdf})
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${outputs})
endfunction()
