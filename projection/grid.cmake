# grid.cmake -- the grid library of the projection folder, for every
# build that needs the conversions and the three commands: the program,
# the loadable extension, the test and benchmark builds, the sample-data
# generator and the fuzz project (which includes this file on its own).

# nivora_grid_library(<target>)
#   Defines the object library <target>: the units locate and ice_xy,
#   position-independent so that a shared library may take them, with the
#   projection folder as an include directory of whatever links it.  The
#   compile options in force where it is called apply (the sanitizer and
#   fuzz builds call it with theirs).
function(nivora_grid_library target)
  set(dir ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  add_library(${target} OBJECT
    ${dir}/locate.cpp
    ${dir}/ice_xy.cpp)
  target_include_directories(${target} PUBLIC ${dir})
  target_link_libraries(${target} PUBLIC PkgConfig::TCL m)
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()
