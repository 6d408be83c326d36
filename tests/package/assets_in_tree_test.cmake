# The bundled example compiled by the build through the asset functions (the
# in-tree compiler target) equals the program's own output, byte for byte.
set(example_run
  "-pc -skel ${EXAMPLES}/humanoid.dae ${WORK}/humanoid.skel -userchannels ${EXAMPLES}/humanoid_userchannels.txt -baseposetime 0 -jointnames -locojoint Hips"
  "-pc -anim ${EXAMPLES}/walk.dae ${WORK}/humanoid.skel ${WORK}/walk.anim -locojoint Hips -stats")
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
foreach(arguments IN LISTS example_run)
  separate_arguments(arguments UNIX_COMMAND "${arguments}")
  execute_process(COMMAND ${EMULATOR} ${COMPILER} ${arguments} RESULT_VARIABLE result OUTPUT_QUIET)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "compiler failed: ${arguments}")
  endif()
endforeach()
foreach(name IN ITEMS humanoid.skel walk.anim walk.anim.txt)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${BUILT}/${name} ${WORK}/${name} RESULT_VARIABLE different)
  if(different)
    message(FATAL_ERROR "${BUILT}/${name} differs from the compiler's own output")
  endif()
endforeach()
