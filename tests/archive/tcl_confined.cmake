# Fails when a source of the archive outside its tcl/ folder includes
# Tcl's or Tk's header, or a header of tcl/ (which includes Tcl's): the
# readers, the day store, the loading and the analysis stay usable
# without Tcl, their failures values the commands turn into results.
#   cmake -DARCHIVE=<the archive folder> -P tcl_confined.cmake
# With -DSELF_TEST=<scratch folder> it checks itself first: a tree of
# one readers/ file that includes <tcl.h>, one analysis/ file that
# includes a tcl/ header and one tcl/ file that includes <tcl.h> must
# be refused for the first two and only for them.

function(tcl_offenders root out)
  file(GLOB tcl_headers RELATIVE ${root}/tcl ${root}/tcl/*.h)
  set(names "tcl\\.h|tk\\.h|tclInt\\.h|tkInt\\.h")
  foreach(header ${tcl_headers})
    string(REPLACE "." "\\." header ${header})
    string(APPEND names "|${header}")
  endforeach()
  file(GLOB_RECURSE sources RELATIVE ${root}
    ${root}/*.cpp ${root}/*.h ${root}/*.inc)
  set(found "")
  foreach(source ${sources})
    if(source MATCHES "^tcl/")
      continue()
    endif()
    file(STRINGS ${root}/${source} lines
      REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*/)?(${names})[>\"]")
    foreach(line ${lines})
      list(APPEND found "${source}: ${line}")
    endforeach()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

if(SELF_TEST)
  file(REMOVE_RECURSE ${SELF_TEST})
  file(WRITE ${SELF_TEST}/tcl/archive.h "#include <tcl.h>\n")
  file(WRITE ${SELF_TEST}/tcl/commands.cpp "#include <tcl.h>\n")
  file(WRITE ${SELF_TEST}/readers/bad.cpp "#include <tcl.h>\n")
  file(WRITE ${SELF_TEST}/analysis/worse.h "  #  include \"archive.h\"\n")
  file(WRITE ${SELF_TEST}/load/good.cpp
    "#include \"store.h\"\n// #include <tcl.h> in a comment\n")
  tcl_offenders(${SELF_TEST} found)
  list(LENGTH found count)
  if(NOT count EQUAL 2 OR NOT found MATCHES "readers/bad.cpp"
      OR NOT found MATCHES "analysis/worse.h")
    message(FATAL_ERROR "the check itself is wrong: it found {${found}}")
  endif()
endif()

tcl_offenders(${ARCHIVE} found)
if(found)
  string(REPLACE ";" "\n  " found "${found}")
  message(FATAL_ERROR "Tcl outside archive/tcl/:\n  ${found}")
endif()
