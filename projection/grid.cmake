# grid.cmake -- the grid library of the projection folder, for every
# build that needs the conversions and the three commands: the program,
# the loadable extension, the test and benchmark builds, the sample-data
# generator and the fuzz project (which includes this file on its own).

# nivora_grid_library(<target> [STUBS])
#   Defines the object library <target>: the units locate and ice_xy,
#   position-independent so that a shared library may take them, with the
#   projection folder as an include directory of whatever links it.  The
#   compile options in force where it is called apply (the sanitizer and
#   fuzz builds call it with theirs).  With STUBS it calls Tcl through the
#   stub table (for a loadable extension, which then links the stub
#   library instead of Tcl's).
function(nivora_grid_library target)
  cmake_parse_arguments(G "STUBS" "" "" ${ARGN})
  set(dir ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  add_library(${target} OBJECT
    ${dir}/locate.cpp
    ${dir}/grids.cpp
    ${dir}/ice_xy.cpp)
  target_include_directories(${target} PUBLIC ${dir})
  if(G_STUBS)
    target_include_directories(${target} PUBLIC ${TCL_INCLUDE_DIRS})
    target_compile_definitions(${target} PUBLIC USE_TCL_STUBS)
    target_link_libraries(${target} PUBLIC m)
  else()
    target_link_libraries(${target} PUBLIC PkgConfig::TCL m)
  endif()
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()
