# Builds the generator sampler with the inkdb under test and compares its
# bytes with the digest pinned on the development host: every halftone
# generator must give the same bytes on every host.
#   cmake -DRUNNER=... -DINKDB=... -DSAMPLER=... -DOUTPUT=... -DPINNED=... -P this
separate_arguments(runner UNIX_COMMAND "${RUNNER}")
execute_process(COMMAND ${runner} ${INKDB} build ${SAMPLER} -o ${OUTPUT}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "inkdb build of the sampler failed (${status}): ${err}")
endif()
file(SHA256 ${OUTPUT} digest)
file(READ ${PINNED} pinned)
string(STRIP "${pinned}" pinned)
if(NOT digest STREQUAL pinned)
  message(FATAL_ERROR "the sampler builds to ${digest}, pinned ${pinned}: a generator's bytes "
                      "depend on the host, or a generator changed (then pin the new digest)")
endif()
