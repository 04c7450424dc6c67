# run.cmake -- one bounded run of a fuzz target, for CTest.
#
#   cmake -DFUZZER=<target> -DCORPUS=<dir> -DSEEDS=<dir> -DARTIFACTS=<prefix>
#         -DSECONDS=<n> -DRUNS=<n> [-DEXTRA=<flags;...>] -P run.cmake
#
# The run starts from a fresh corpus directory, seeded from the committed
# seeds, which it only reads: the inputs it finds go to CORPUS.  It ends
# after SECONDS or RUNS executions, whichever comes first, and fails when
# the target reports a crash, a sanitizer error, a leak or a broken
# invariant (the input is then kept under the ARTIFACTS prefix).
file(REMOVE_RECURSE ${CORPUS})
file(MAKE_DIRECTORY ${CORPUS})
execute_process(
  COMMAND ${FUZZER} -max_total_time=${SECONDS} -runs=${RUNS}
          -print_final_stats=1 -artifact_prefix=${ARTIFACTS} ${EXTRA}
          ${CORPUS} ${SEEDS}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${FUZZER} failed (${status})")
endif()
