# cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DSYMBOL=<name> -DHEADER=<header> -P EmbedFile.cmake
#
# Writes a C++ source defining `const uint8_t SYMBOL[size]` (declared in
# HEADER) with the bytes of INPUT, so that a file made at build time (the
# free firmware) becomes part of the program.
foreach(v INPUT OUTPUT SYMBOL HEADER)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "EmbedFile.cmake needs -D${v}=...")
  endif()
endforeach()

file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Sixteen bytes a line (CMake's expressions have no {n} repeat).
string(REPEAT "0x[0-9a-f][0-9a-f]," 16 line)
string(REGEX REPLACE "(${line})" "\\1\n    " bytes "${bytes}")
get_filename_component(input_name "${INPUT}" NAME)
set(text "// Generated at build time from ${input_name}; do not edit.\n#include \"${HEADER}\"\n\nconst uint8_t ${SYMBOL}[${size}] = {\n    ${bytes}\n};\n")
file(WRITE "${OUTPUT}" "${text}")
