# What a Windows build does differently.
#
# Platform files: a source named <name>_windows.cpp takes the place of
# <name>.cpp in a Windows build (the POSIX file system, temporary files and
# program start-up have Windows counterparts beside them); other builds leave
# the _windows files out. zent_platform_sources applies this to a list.
function(zent_platform_sources sources_var)
  set(kept)
  foreach(source IN LISTS ${sources_var})
    get_filename_component(dir ${source} DIRECTORY)
    get_filename_component(stem ${source} NAME_WE)
    if(stem MATCHES "_windows$")
      if(WIN32)
        list(APPEND kept ${source})
      endif()
    elseif(WIN32 AND EXISTS ${dir}/${stem}_windows.cpp)
      # replaced by its Windows counterpart
    else()
      list(APPEND kept ${source})
    endif()
  endforeach()
  set(${sources_var} ${kept} PARENT_SCOPE)
endfunction()

# Tests of a cross build run under Wine, in a Wine prefix of the build tree so
# that nothing of the user's own ~/.wine is used or changed.
if(WIN32 AND CMAKE_CROSSCOMPILING AND ZENT_WINE)
  set(ZENT_WINE_PREFIX ${PROJECT_BINARY_DIR}/wine-prefix)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env WINEPREFIX=${ZENT_WINE_PREFIX} WINEDEBUG=-all
                                    ${ZENT_WINE})
endif()
