# nivora.cmake -- build helpers shared by the project's CMake files.

set(NIVORA_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/embed-script.cmake)

# nivora_embed_script(<output.cpp> <symbol> <script>)
#   Generates a source file defining the C string <symbol> with the
#   content of <script>, regenerated whenever the script changes.
function(nivora_embed_script output symbol script)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${script} -DOUTPUT=${output}
            -DSYMBOL=${symbol} -P ${NIVORA_EMBED_SCRIPT}
    DEPENDS ${script} ${NIVORA_EMBED_SCRIPT}
    COMMENT "Embedding ${symbol}"
    VERBATIM)
endfunction()

# nivora_add_program(<target>
#     [MAIN_SCRIPT <file>]         stored in the built-in set as nivora.tcl
#     [FILES <name>=<path> ...]    further built-in files
#     [TCL_LIBRARY <dir>] [TK_LIBRARY <dir>]
#                                  run-time library directories; default the
#                                  configured NIVORA_TCL_LIBRARY/NIVORA_TK_LIBRARY
#     [SOURCES <src> ...] [DEFINITIONS <def> ...] [LIBRARIES <lib> ...])
#   Builds one executable of the frame: appinit, the given sources, and a
#   generated unit holding its library directories and built-in file table.
function(nivora_add_program target)
  cmake_parse_arguments(P "" "MAIN_SCRIPT;TCL_LIBRARY;TK_LIBRARY"
                        "FILES;SOURCES;DEFINITIONS;LIBRARIES" ${ARGN})
  if(NOT P_TCL_LIBRARY)
    set(P_TCL_LIBRARY ${NIVORA_TCL_LIBRARY})
  endif()
  if(NOT P_TK_LIBRARY)
    set(P_TK_LIBRARY ${NIVORA_TK_LIBRARY})
  endif()
  set(config ${CMAKE_CURRENT_BINARY_DIR}/${target}_libdirs.cpp)
  set(ET_TCL_LIBRARY_DIR ${P_TCL_LIBRARY})
  set(ET_TK_LIBRARY_DIR ${P_TK_LIBRARY})
  configure_file(${PROJECT_SOURCE_DIR}/build/libdirs.cpp.in ${config} @ONLY)
  add_executable(${target} ${P_SOURCES} ${config})
  target_compile_definitions(${target} PRIVATE ${P_DEFINITIONS})
  target_link_libraries(${target} PRIVATE appinit ${P_LIBRARIES})
endfunction()
