# Installs the build tree into PREFIX (emptied first) and checks that the
# programs, headers, libraries, CMake package and pkg-config file are there and
# that no installed package file points back into the source or build tree.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

foreach(expected IN ITEMS
    bin/zentanimcompiler64${EXE} bin/zentanimdecompiler${EXE} bin/zentanim${EXE}
    include/zentanim/version.h
    ${LIBDIR}/libzent_core.a ${LIBDIR}/libzent_pipeline.a
    ${LIBDIR}/cmake/zentanim/zentanimConfig.cmake ${LIBDIR}/cmake/zentanim/zentanimConfigVersion.cmake
    ${LIBDIR}/cmake/zentanim/zentanimTargets.cmake ${LIBDIR}/cmake/zentanim/ZentanimAssets.cmake
    ${LIBDIR}/pkgconfig/zentanim.pc)
  if(NOT EXISTS ${PREFIX}/${expected})
    message(FATAL_ERROR "not installed: ${expected}")
  endif()
endforeach()
if(EXISTS ${PREFIX}/include/zentanim/version.h.in)
  message(FATAL_ERROR "the version header template was installed")
endif()

file(GLOB package_files ${PREFIX}/${LIBDIR}/cmake/zentanim/*.cmake ${PREFIX}/${LIBDIR}/pkgconfig/*.pc)
foreach(package_file IN LISTS package_files)
  file(READ ${package_file} text)
  foreach(tree IN ITEMS ${SOURCE_DIR} ${BUILD_DIR})
    string(FIND "${text}" "${tree}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "${package_file} refers to ${tree}")
    endif()
  endforeach()
endforeach()
