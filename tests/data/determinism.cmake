# determinism.cmake -- the sample-data generator gives the same bytes on
# every run, and the committed sample data are what it gives.
#
#   cmake -DBINARY=<build dir> -DMKDATA=<generator> -DRUN=<run.cmake>
#         -DSOURCE=<source dir> -DTEMP=<scratch dir> -P determinism.cmake
#
# Prints a line starting "SKIPPED:" (the test's skip pattern) when the
# generator's inputs (gmt with GSHHG, convert, the DejaVu font) are not
# installed.  Otherwise builds the generator, runs it twice into scratch
# directories and compares the 26 files of the two runs with each other
# and with the committed ones.

execute_process(COMMAND ${CMAKE_COMMAND} -DCHECK_ONLY=1 -P ${RUN}
  OUTPUT_VARIABLE out ERROR_VARIABLE err)
if("${out}${err}" MATCHES "MISSING:([^\n]*)")
  message("SKIPPED: the generator's inputs are not installed:${CMAKE_MATCH_1}")
  return()
endif()

execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY}
                        --target nivora_mkdata
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "building nivora_mkdata failed")
endif()

set(files doc/legend.gif doc/metadata.met)
foreach(h n s)
  foreach(m 01 02 03 04 05 06 07 08 09 10 11 12)
    list(APPEND files data/${h}/${m}${h}.gif)
  endforeach()
endforeach()

file(REMOVE_RECURSE ${TEMP})
foreach(run 1 2)
  execute_process(COMMAND ${CMAKE_COMMAND} -DMKDATA=${MKDATA}
                          -DOUTPUT=${TEMP}/run${run} -DWORK=${TEMP}/work${run}
                          -P ${RUN}
    OUTPUT_QUIET RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "run ${run} of the generator failed")
  endif()
endforeach()

set(unequal "")
set(stale "")
foreach(f ${files})
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files
                          ${TEMP}/run1/${f} ${TEMP}/run2/${f}
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    list(APPEND unequal ${f})
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files
                          ${TEMP}/run1/${f} ${SOURCE}/${f}
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    list(APPEND stale ${f})
  endif()
endforeach()
if(unequal)
  message(FATAL_ERROR "two runs of the generator differ in: ${unequal}")
endif()
if(stale)
  message(FATAL_ERROR "the committed sample data differ from the "
          "generator's output (rerun make sample-data): ${stale}")
endif()
file(REMOVE_RECURSE ${TEMP})
message("26 files identical in two runs and in the source tree")
