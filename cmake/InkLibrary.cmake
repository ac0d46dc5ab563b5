# ink_library(<name> <sources...>): builds the sources once as objects, then
#   <name>_core       a static library for the tools: beside the C interface
#                     they see only the headers of <name>/tooling;
#   <name>_internals  the same with every internal header, for the tests,
#                     benchmarks and fuzzers that check internals against
#                     their models;
#   <name>            the shared library, exporting only what <name>.map lists.
function(ink_library name)
  add_library(${name}_objects OBJECT ${ARGN})
  target_include_directories(${name}_objects PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_include_directories(${name}_objects PUBLIC ${PROJECT_SOURCE_DIR}/include)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tooling)
    target_include_directories(${name}_objects PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/tooling)
  endif()
  target_compile_definitions(${name}_objects PUBLIC INK_BUILDING_LIBRARY)
  target_link_libraries(${name}_objects PUBLIC foundation)

  add_library(${name}_core STATIC $<TARGET_OBJECTS:${name}_objects>)
  target_link_libraries(${name}_core PUBLIC ${name}_objects foundation)

  add_library(${name}_internals INTERFACE)
  target_link_libraries(${name}_internals INTERFACE ${name}_core)
  target_include_directories(${name}_internals INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})

  add_library(${name} SHARED $<TARGET_OBJECTS:${name}_objects>)
  target_link_libraries(${name} PRIVATE foundation)
  target_include_directories(${name} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  set(map ${CMAKE_CURRENT_SOURCE_DIR}/${name}.map)
  # SONAME policy: the major version changes only when the C interface does.
  set_target_properties(${name} PROPERTIES
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR}
    LINK_DEPENDS ${map})
  target_link_options(${name} PRIVATE -Wl,--version-script=${map})
  # clang leaves the sanitizer runtime of a fuzz build to the executable, so
  # the shared libraries may not insist on resolving every symbol there.
  if(NOT INK_FUZZ)
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()

  install(TARGETS ${name} EXPORT InkImagingTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  set(INK_PC_NAME ${name})
  # Paths relative to the .pc file (prefix) and to the prefix, taken from
  # the full paths so that a multi-level or absolute libdir also works.
  file(RELATIVE_PATH INK_PC_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
  string(REGEX REPLACE "/$" "" INK_PC_PREFIX "${INK_PC_PREFIX}")
  foreach(kind LIBDIR INCLUDEDIR DATADIR)
    file(RELATIVE_PATH INK_PC_${kind} ${CMAKE_INSTALL_PREFIX} ${CMAKE_INSTALL_FULL_${kind}})
  endforeach()
  configure_file(${PROJECT_SOURCE_DIR}/cmake/library.pc.in
                 ${CMAKE_BINARY_DIR}/pkgconfig/${name}.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/pkgconfig/${name}.pc
          DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endfunction()
