# Installation and packaging: `cmake --install` puts the programs, the public
# headers, the static libraries, a CMake package (find_package(zentanim CONFIG),
# target zentanim::zentanim, the asset-build functions of ZentanimAssets.cmake)
# and a pkg-config file (zentanim.pc) under the prefix.
#
# Included once at the end of the top-level CMakeLists.txt, when every target
# exists: what gets installed and exported is the link closure of the public
# library and the programs, so libraries added later need no change here.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ZENTANIM_CMAKE_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/zentanim)
set(ZENTANIM_PKGCONFIG_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# Public headers: include/zentanim/*.h, plus version.h made from the project
# version in the build tree.
configure_file(${PROJECT_SOURCE_DIR}/include/zentanim/version.h.in
               ${PROJECT_BINARY_DIR}/include/zentanim/version.h @ONLY)

# The public library (libzentanimtool/api) sees the generated version.h; the
# alias is the name consumers of the package use.
target_include_directories(zentanim PUBLIC $<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/include>)
add_library(zentanim::zentanim ALIAS zentanim)

set(zentanim_programs zentanimcompiler64 zentanimdecompiler zentanimcheck zentanim_cli)
# Installed beside the public library: the sampler (include/zentanim/sampler.h).
set(zentanim_extra_libraries zent_sampling)

# Walks the link dependencies of `target`: appends every project library it
# needs to the list `libraries_var` (dependents before their dependencies, the
# order a static link wants) and every other item (imported targets such as
# EXPAT::EXPAT, plain names such as m) to `external_var`.
function(zentanim_link_closure target libraries_var external_var)
  set(libraries ${${libraries_var}})
  set(external ${${external_var}})
  get_target_property(type ${target} TYPE)
  set(items)
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(direct ${target} LINK_LIBRARIES)
    if(direct)
      list(APPEND items ${direct})
    endif()
  endif()
  get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
  if(interface)
    list(APPEND items ${interface})
  endif()
  set(dependencies)
  foreach(item IN LISTS items)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
    if(item MATCHES "^\\$<BUILD_INTERFACE:")
      # Needed to build the project only (header-only libraries used by its
      # own sources): not part of the package.
      continue()
    elseif(item MATCHES "^\\$<")
      message(WARNING "zentanim packaging: link item ${item} of ${target} is not exported")
    elseif(TARGET ${item})
      get_target_property(aliased ${item} ALIASED_TARGET)
      if(aliased)
        set(item ${aliased})
      endif()
      get_target_property(imported ${item} IMPORTED)
      if(imported)
        list(APPEND external ${item})
      else()
        list(APPEND dependencies ${item})
      endif()
    elseif(item)
      list(APPEND external ${item})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES dependencies)
  foreach(dependency IN LISTS dependencies)
    if(NOT dependency IN_LIST libraries)
      zentanim_link_closure(${dependency} libraries external)
    endif()
  endforeach()
  # Depth-first post-order, prepended: every library comes before the ones it
  # links. Moving an already listed one to the front keeps that true.
  get_target_property(type ${target} TYPE)
  if(type MATCHES "LIBRARY$")
    list(REMOVE_ITEM libraries ${target})
    list(PREPEND libraries ${target})
  endif()
  list(REMOVE_DUPLICATES external)
  set(${libraries_var} ${libraries} PARENT_SCOPE)
  set(${external_var} ${external} PARENT_SCOPE)
endfunction()

set(zentanim_libraries)
set(zentanim_external)
foreach(root IN LISTS zentanim_extra_libraries ITEMS zentanim)
  zentanim_link_closure(${root} zentanim_libraries zentanim_external)
endforeach()
# The programs may link libraries the public library does not need; they are
# installed and exported too, but stay out of the pkg-config link line.
# What only a program links (CLI11 for zentanim, say) is no dependency of
# the package: the externals counted are those of the installed libraries.
set(zentanim_installed_libraries ${zentanim_libraries})
foreach(program IN LISTS zentanim_programs)
  set(program_libraries)
  set(program_external)
  zentanim_link_closure(${program} program_libraries program_external)
  foreach(library IN LISTS program_libraries)
    if(NOT library IN_LIST zentanim_installed_libraries)
      list(APPEND zentanim_installed_libraries ${library})
      set(library_closure)
      zentanim_link_closure(${library} library_closure zentanim_external)
    endif()
  endforeach()
endforeach()

install(TARGETS ${zentanim_programs} ${zentanim_installed_libraries}
  EXPORT zentanimTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/zentanim
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  FILES_MATCHING PATTERN "*.h")
install(FILES ${PROJECT_BINARY_DIR}/include/zentanim/version.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zentanim)
install(EXPORT zentanimTargets
  NAMESPACE zentanim::
  DESTINATION ${ZENTANIM_CMAKE_INSTALL_DIR})

# The package's dependencies: one find_dependency per imported target in the
# link closure, so that a consumer's find_package brings them along.
set(ZENTANIM_FIND_DEPENDENCIES "")
set(zentanim_pkgconfig_requires)
set(zentanim_pkgconfig_system_libs)
foreach(item IN LISTS zentanim_external)
  if(item STREQUAL "EXPAT::EXPAT")
    string(APPEND ZENTANIM_FIND_DEPENDENCIES "find_dependency(EXPAT)\n")
    list(APPEND zentanim_pkgconfig_requires expat)
  elseif(TARGET ${item})
    message(WARNING "zentanim packaging: no find_dependency known for ${item}")
  elseif(item MATCHES "^-")
    list(APPEND zentanim_pkgconfig_system_libs ${item})
  else()
    list(APPEND zentanim_pkgconfig_system_libs -l${item})
  endif()
endforeach()

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/zentanimConfig.cmake.in
  ${PROJECT_BINARY_DIR}/zentanimConfig.cmake
  INSTALL_DESTINATION ${ZENTANIM_CMAKE_INSTALL_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/zentanimConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/zentanimConfig.cmake
  ${PROJECT_BINARY_DIR}/zentanimConfigVersion.cmake
  ${PROJECT_SOURCE_DIR}/cmake/ZentanimAssets.cmake
  ${PROJECT_SOURCE_DIR}/cmake/ZentanimCheckClip.cmake
  DESTINATION ${ZENTANIM_CMAKE_INSTALL_DIR})

# pkg-config: every static library in link order, then the system libraries.
# The prefix is found from the .pc file's own place, so the installed tree can
# be moved.
if(IS_ABSOLUTE "${ZENTANIM_PKGCONFIG_INSTALL_DIR}")
  set(ZENTANIM_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH pc_to_prefix "/prefix/${ZENTANIM_PKGCONFIG_INSTALL_DIR}" "/prefix")
  string(REGEX REPLACE "/$" "" pc_to_prefix "${pc_to_prefix}")
  set(ZENTANIM_PC_PREFIX "\${pcfiledir}/${pc_to_prefix}")
endif()
set(ZENTANIM_PC_LIBS "")
foreach(library IN LISTS zentanim_libraries)
  get_target_property(type ${library} TYPE)
  if(type STREQUAL "STATIC_LIBRARY")
    string(APPEND ZENTANIM_PC_LIBS " \${libdir}/$<TARGET_LINKER_FILE_NAME:${library}>")
  endif()
endforeach()
list(JOIN zentanim_pkgconfig_system_libs " " ZENTANIM_PC_SYSTEM_LIBS)
list(JOIN zentanim_pkgconfig_requires ", " ZENTANIM_PC_REQUIRES)
configure_file(${PROJECT_SOURCE_DIR}/cmake/zentanim.pc.in ${PROJECT_BINARY_DIR}/zentanim.pc.configured @ONLY)
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/zentanim.pc INPUT ${PROJECT_BINARY_DIR}/zentanim.pc.configured)
install(FILES ${PROJECT_BINARY_DIR}/zentanim.pc DESTINATION ${ZENTANIM_PKGCONFIG_INSTALL_DIR})
