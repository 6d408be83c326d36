# Runs zentanimcheck on a clip just compiled by zentanim_add_animations
# (ZentanimAssets.cmake): cmake -DCHECK=<zentanimcheck> -DARGUMENTS=<list>
# -DOUTPUTS=<list> -P ZentanimCheckClip.cmake. A clip over its limits, or one
# the check refuses, has its outputs removed (so that the next build compiles
# it again instead of taking it for up to date) and fails the build step.
if(NOT CHECK OR NOT ARGUMENTS OR NOT OUTPUTS)
  message(FATAL_ERROR "ZentanimCheckClip.cmake needs CHECK, ARGUMENTS and OUTPUTS")
endif()
execute_process(COMMAND ${CHECK} ${ARGUMENTS} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE ${OUTPUTS})
  list(JOIN OUTPUTS " " removed)
  if(result EQUAL 1)
    message(FATAL_ERROR "zentanimcheck: the clip is over its limit; removed ${removed}")
  endif()
  message(FATAL_ERROR "zentanimcheck could not check the clip (exit ${result}); removed ${removed}")
endif()
