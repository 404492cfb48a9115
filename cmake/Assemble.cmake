# septante_assemble(TARGET SOURCE OUTPUT FROM TO [FILL byte] [LIST file])
#
# Assembles the MC6809 source SOURCE (relative to the calling directory's
# source dir) with the project's asm6809 into the raw image OUTPUT (relative
# to the calling directory's build dir) covering the addresses FROM to TO
# inclusive, at build time. TARGET is an always-built custom target for the
# image. The assembler writes a dependency file naming every INCLUDEd source,
# so editing an included file reassembles the image; CMake builds asm6809
# first.
function(septante_assemble target source output from to)
  cmake_parse_arguments(PARSE_ARGV 5 ARG "" "FILL;LIST" "")
  get_filename_component(src ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  get_filename_component(out ${output} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_BINARY_DIR})
  get_filename_component(out_dir ${out} DIRECTORY)
  set(args ${src} -o ${out} --from ${from} --to ${to} --deps ${out}.d)
  set(outputs ${out})
  if(DEFINED ARG_FILL)
    list(APPEND args --fill ${ARG_FILL})
  endif()
  if(DEFINED ARG_LIST)
    get_filename_component(list ${ARG_LIST} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_BINARY_DIR})
    list(APPEND args --list ${list})
    list(APPEND outputs ${list})
  endif()
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
    COMMAND asm6809 ${args}
    DEPENDS ${src} asm6809
    DEPFILE ${out}.d
    COMMENT "Assembling ${source}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${outputs})
endfunction()

# septante_embed(LIBRARY IMAGE SYMBOL HEADER [INCLUDE dir])
#
# Makes the static library LIBRARY out of a C++ array `SYMBOL` holding the
# bytes of IMAGE (relative to the calling directory's build dir, normally an
# image of septante_assemble), declared in HEADER, found in the INCLUDE
# directory. The array is rewritten whenever the image changes.
function(septante_embed library image symbol header)
  cmake_parse_arguments(PARSE_ARGV 4 ARG "" "INCLUDE" "")
  get_filename_component(in ${image} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_BINARY_DIR})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${symbol}.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${in} -DOUTPUT=${out} -DSYMBOL=${symbol} -DHEADER=${header}
      -P ${PROJECT_SOURCE_DIR}/cmake/EmbedFile.cmake
    DEPENDS ${in} ${PROJECT_SOURCE_DIR}/cmake/EmbedFile.cmake
    COMMENT "Embedding ${image}"
    VERBATIM)
  add_library(${library} STATIC ${out})
  if(DEFINED ARG_INCLUDE)
    target_include_directories(${library} PRIVATE ${ARG_INCLUDE})
  endif()
endfunction()
