# The program manifests go into the exes without their comments and
# indentation: the readable file stays in the sources, the programs carry the
# bytes Windows reads.
function(zipsetup_compact_manifest source out_var)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  file(READ ${source} text)
  string(REGEX REPLACE "<!--([^-]|-[^-])*-->" "" text "${text}")
  string(REGEX REPLACE "[\r\n]+[ \t]*" "\n" text "${text}")
  string(REGEX REPLACE "\n+" "\n" text "${text}")
  get_filename_component(name ${source} NAME)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${name})
  file(WRITE ${out} "${text}")
  set(${out_var} ${out} PARENT_SCOPE)
endfunction()
