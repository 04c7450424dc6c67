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

# nivora_library_entries(<var> <tcl-dir> <tk-dir>)
#   Sets <var> to the library scripts that every program carries, as
#   "<name>=<path>" entries of nivora_fileset_table: each is read from the
#   installed libraries NIVORA_TCL_LIBRARY_SOURCE and
#   NIVORA_TK_LIBRARY_SOURCE and named by its path under <tcl-dir> or
#   <tk-dir>, the run-time library directories.  The scripts are each
#   top-level .tcl file and tclIndex of both, the ttk scripts of the
#   platform's themes (NIVORA_TTK_EXCLUDE, a regular expression, names
#   those left out: by default the themes of Windows and macOS), and
#   Tcl's msgcat module.  The lists are taken again when a file appears
#   or disappears.
if(NOT DEFINED NIVORA_TTK_EXCLUDE)
  set(NIVORA_TTK_EXCLUDE "ttk/(aquaTheme|vistaTheme|winTheme|xpTheme)\\.tcl$")
endif()
function(nivora_library_entries var tcl_dir tk_dir)
  set(items)
  foreach(lib tcl tk)
    string(TOUPPER ${lib} LIB)
    set(dir ${NIVORA_${LIB}_LIBRARY_SOURCE})
    file(GLOB scripts LIST_DIRECTORIES false RELATIVE ${dir}
         CONFIGURE_DEPENDS ${dir}/*.tcl ${dir}/tclIndex)
    list(SORT scripts)
    if(lib STREQUAL "tcl")
      file(GLOB modules LIST_DIRECTORIES false RELATIVE ${dir}
           CONFIGURE_DEPENDS ${dir}/tcl8/msgcat-*.tm)
      list(APPEND scripts ${modules})
    else()
      file(GLOB themes LIST_DIRECTORIES false RELATIVE ${dir}
           CONFIGURE_DEPENDS ${dir}/ttk/*.tcl)
      list(FILTER themes EXCLUDE REGEX "${NIVORA_TTK_EXCLUDE}")
      list(SORT themes)
      list(APPEND scripts ${themes})
    endif()
    foreach(s ${scripts})
      list(APPEND items "${${lib}_dir}/${s}=${dir}/${s}")
    endforeach()
  endforeach()
  set(${var} ${items} PARENT_SCOPE)
endfunction()

# nivora_fileset_table(<output.cpp> <name>=<path> ...)
#   Generates the unit holding a static built-in file table (build/
#   mkfileset.cpp) of the given files, in the given order; it is generated
#   again whenever one of them, or the list, changes.  The list goes to
#   <output>.list, "name<TAB>path" a line, rewritten only when it changes.
function(nivora_fileset_table output)
  set(manifest ${output}.list)
  set(content "")
  set(inputs)
  foreach(entry ${ARGN})
    string(FIND "${entry}" "=" eq)
    if(eq LESS 0)
      message(FATAL_ERROR "nivora_fileset_table: want name=path, not ${entry}")
    endif()
    string(SUBSTRING "${entry}" 0 ${eq} name)
    math(EXPR eq "${eq} + 1")
    string(SUBSTRING "${entry}" ${eq} -1 path)
    get_filename_component(path ${path} ABSOLUTE)
    string(APPEND content "${name}\t${path}\n")
    list(APPEND inputs ${path})
  endforeach()
  set(old "")
  if(EXISTS ${manifest})
    file(READ ${manifest} old)
  endif()
  if(NOT old STREQUAL content)
    file(WRITE ${manifest} "${content}")
  endif()
  add_custom_command(
    OUTPUT ${output}
    COMMAND mkfileset ${manifest} ${output}
    DEPENDS mkfileset ${manifest} ${inputs}
    COMMENT "Generating the built-in file table ${output}"
    VERBATIM)
endfunction()

# The viewer's parts beside nivora.tcl, which sources them from the
# directory it was itself sourced from.
set(NIVORA_VIEWER_PARTS model.tcl data.tcl chart.tcl stats.tcl record.tcl
  extent.tcl export.tcl map.tcl days.tcl daily.tcl getdata.tcl menus.tcl)

# nivora_viewer_entries(<var> <prefix>)
#   Sets <var> to the built-in file entries of the viewer's parts, each
#   named <prefix> followed by its file name (a prefix "viewer/" for a
#   viewer stored as viewer/nivora.tcl, an empty one beside nivora.tcl).
function(nivora_viewer_entries var prefix)
  set(items)
  foreach(part ${NIVORA_VIEWER_PARTS})
    list(APPEND items "${prefix}${part}=${PROJECT_SOURCE_DIR}/scripts/${part}")
  endforeach()
  set(${var} ${items} PARENT_SCOPE)
endfunction()

# nivora_add_program(<target>
#     [MAIN_SCRIPT <file>]         stored in the built-in set as nivora.tcl;
#                                  the viewer's script brings its parts
#     [FILES <name>=<path> ...]    further built-in files
#     [TCL_LIBRARY <dir>] [TK_LIBRARY <dir>]
#                                  run-time library directories; default the
#                                  configured NIVORA_TCL_LIBRARY/NIVORA_TK_LIBRARY
#     [SOURCES <src> ...] [DEFINITIONS <def> ...] [LIBRARIES <lib> ...])
#   Builds one executable of the frame: appinit, the given sources, and
#   generated units holding its library directories and its built-in file
#   table.  The table holds the installed library scripts, named by their
#   paths under the run-time library directories, the main script and the
#   further files; it is generated again whenever one of them changes.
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

  nivora_library_entries(entries ${P_TCL_LIBRARY} ${P_TK_LIBRARY})
  if(P_MAIN_SCRIPT)
    list(APPEND entries "nivora.tcl=${P_MAIN_SCRIPT}")
    if(P_MAIN_SCRIPT STREQUAL "${PROJECT_SOURCE_DIR}/scripts/nivora.tcl")
      nivora_viewer_entries(parts "")
      list(APPEND entries ${parts})
    endif()
  endif()
  list(APPEND entries ${P_FILES})
  set(table ${CMAKE_CURRENT_BINARY_DIR}/${target}_fileset.cpp)
  nivora_fileset_table(${table} ${entries})

  # On Windows: a windowed program, without a console, with its icon.
  set(windows)
  if(WIN32)
    set(windows WIN32 ${PROJECT_SOURCE_DIR}/app/nivora.rc)
  endif()
  add_executable(${target} ${windows} ${P_SOURCES} ${config} ${table})
  target_compile_definitions(${target} PRIVATE ${P_DEFINITIONS})
  target_link_libraries(${target} PRIVATE appinit ${P_LIBRARIES})
  if(WIN32 AND MSVC)
    # The frame's entry is main, also in a windowed program.
    target_link_options(${target} PRIVATE /ENTRY:mainCRTStartup)
  endif()
endfunction()
