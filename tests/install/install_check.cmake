# cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DCONSUMER_DIR=... -DWORK_DIR=... -DC_COMPILER=...
#       -DSANITIZER_FLAGS=... -DWITH_INKRENDER=ON|OFF -DBINDIR=... -DLIBDIR=... -DDATADIR=...
#       -DDATAROOTDIR=... -DMANDIR=... -P install_check.cmake
#
# Installs under one prefix and moves the tree before using it, so nothing
# may depend on the configured prefix nor on the one given at install time.
file(REMOVE_RECURSE ${WORK_DIR})
set(staging ${WORK_DIR}/staging)
set(prefix ${WORK_DIR}/prefix)
separate_arguments(sanitizer_flags UNIX_COMMAND "${SANITIZER_FLAGS}")
set(c_flags -std=c99 -Wall -Wextra -pedantic-errors -Werror ${sanitizer_flags})

# run(<out-var> <command...>): runs the command, fails the test on a non-zero
# status, and leaves its standard output in <out-var>.
function(run out)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE stdout
                  ERROR_VARIABLE stderr)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed (${status}): ${ARGN}\n${stdout}\n${stderr}")
  endif()
  string(STRIP "${stdout}" stdout)
  set(${out} "${stdout}" PARENT_SCOPE)
endfunction()

function(expect_match text regex what)
  if(NOT text MATCHES "${regex}")
    message(FATAL_ERROR "${what}: expected to match '${regex}', got:\n${text}")
  endif()
endfunction()

run(out ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${staging})
file(RENAME ${staging} ${prefix})

# The consumer through the CMake package, which also names the data directory.
run(out ${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/consumer -DCMAKE_PREFIX_PATH=${prefix}
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_C_COMPILER=${C_COMPILER}
    "-DCMAKE_C_FLAGS=${SANITIZER_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${SANITIZER_FLAGS}")
run(out ${CMAKE_COMMAND} --build ${WORK_DIR}/consumer)
run(out ${WORK_DIR}/consumer/consumer)

# The same program through pkg-config flags alone; it finds the libraries
# through an rpath to the libdir the .pc files name.
find_program(PKG_CONFIG pkg-config REQUIRED)
set(ENV{PKG_CONFIG_PATH} ${prefix}/${LIBDIR}/pkgconfig)
run(pc_flags ${PKG_CONFIG} --cflags --libs inkcolor inkscreen)
run(pc_libdir ${PKG_CONFIG} --variable=libdir inkcolor)
run(pc_data_dir ${PKG_CONFIG} --variable=pkgdatadir inkscreen)
separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
run(out ${C_COMPILER} ${c_flags} ${CONSUMER_DIR}/main.c "-DCONSUMER_DATA_DIR=\"${pc_data_dir}\""
    ${pc_flags} -Wl,-rpath,${pc_libdir} -o ${WORK_DIR}/consumer-pkgconfig)
run(out ${WORK_DIR}/consumer-pkgconfig)

# expect_installed(<glob> <dir>): every file the glob finds in the sources
# is in <dir> of the prefix.
function(expect_installed glob dir)
  file(GLOB sources ${SOURCE_DIR}/${glob})
  foreach(source ${sources})
    get_filename_component(name ${source} NAME)
    if(NOT EXISTS ${prefix}/${dir}/${name})
      message(FATAL_ERROR "${source} is not installed in ${dir}")
    endif()
  endforeach()
endfunction()
expect_installed("docs/*.md" ${DATAROOTDIR}/doc/inkimaging)
expect_installed("docs/man/*.1" ${MANDIR}/man1)

# The installed tools find the installed default database and their own
# libraries without a flag or a library path.
set(bin ${prefix}/${BINDIR})
run(out ${bin}/inkdb check)
run(out ${bin}/inkdb modes)
expect_match("${out}" "^Model 1 " "inkdb modes")
if(WITH_INKRENDER)
  file(STRINGS ${SOURCE_DIR}/include/inkcommon.h version_lines
       REGEX "^#define INK_VERSION_(MAJOR|MINOR|PATCH) ")
  string(REGEX REPLACE "#define INK_VERSION_[A-Z]+ ([0-9]+)" "\\1" version_regex
                       "${version_lines}")
  string(REPLACE ";" "\\." version_regex "${version_regex}")
  foreach(tool inkrender inkdb)
    run(out ${bin}/${tool} --version)
    expect_match("${out}" "^${tool} ${version_regex}$" "${tool} --version")
  endforeach()

  run(out ${bin}/inkrender modes)
  set(data_regex "/${DATADIR}/inkimaging/")
  expect_match("${out}" "^Database: [^\n]*${data_regex}default.db\n" "inkrender modes")
  expect_match("${out}" "\nPresets \\([^\n]*${data_regex}presets.json\\)" "inkrender modes")
  run(out ${bin}/inkrender --chart --chart-size 64x48 --quiet -o ${WORK_DIR}/render)
  if(NOT EXISTS ${WORK_DIR}/render/preview.png)
    message(FATAL_ERROR "the installed inkrender wrote no preview")
  endif()
endif()
