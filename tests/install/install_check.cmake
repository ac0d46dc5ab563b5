# cmake -DBUILD_DIR=... -DCONSUMER_DIR=... -DWORK_DIR=... -P install_check.cmake
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed: ${ARGN}\n${out}\n${err}")
  endif()
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/consumer -DCMAKE_PREFIX_PATH=${prefix})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/consumer)
run(${WORK_DIR}/consumer/consumer)

find_program(PKG_CONFIG pkg-config)
if(PKG_CONFIG)
  set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig:${prefix}/lib64/pkgconfig)
  run(${PKG_CONFIG} --exists inkcolor inkscreen)
endif()

# The installed tools find the installed default database and their own
# libraries without a flag or a library path.
run(${prefix}/bin/inkdb check)
run(${prefix}/bin/inkrender --chart --chart-size 64x48 --quiet -o ${WORK_DIR}/render)
if(NOT EXISTS ${WORK_DIR}/render/preview.png)
  message(FATAL_ERROR "the installed inkrender wrote no preview")
endif()
