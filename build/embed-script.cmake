# embed-script.cmake -- turn a script file into a C string of the program.
#
# Run as: cmake -DINPUT=file -DOUTPUT=file.cpp -DSYMBOL=name -P embed-script.cmake
# Writes `extern "C" const char SYMBOL[]` holding the file's bytes and a NUL.
# A single newline at the very end of the file is dropped, so that a
# script's text is exactly what lies before it.

file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "0a$" "" hex "${hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Break the initialiser into lines of 16 bytes for readable output.
string(REGEX REPLACE "((0x..,){16})" "\\1\n    " bytes "${bytes}")
get_filename_component(name "${INPUT}" NAME)
file(WRITE "${OUTPUT}.tmp"
"/* Generated from ${name} by embed-script.cmake; do not edit. */\n"
"extern \"C\" const char ${SYMBOL}[];\n"
"extern \"C\" const char ${SYMBOL}[] = {\n    ${bytes}0x00\n};\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
