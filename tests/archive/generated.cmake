# Runs a generator into OUTPUT and fails unless the result is byte for byte
# the COMMITTED file:
#   cmake -DGENERATOR=... -DCOMMITTED=... -DOUTPUT=... -P generated.cmake

file(REMOVE ${OUTPUT})
execute_process(COMMAND ${GENERATOR} ${OUTPUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${GENERATOR} failed: ${status}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${COMMITTED}
                        ${OUTPUT} RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  message(FATAL_ERROR "${COMMITTED} is not the generator's output "
                      "${OUTPUT}; rebuild it with the target colour-maps")
endif()
