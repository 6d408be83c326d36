# Builds and runs the consumer project against the installed tree, once through
# find_package and once with the flags pkg-config gives for zentanim.pc: the
# static libraries and their system libraries must be complete and in order.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    string(JOIN " " command ${ARGN})
    message(FATAL_ERROR "failed (${result}): ${command}\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK})
file(READ ${PREFIX}/include/zentanim/version.h header)
string(REGEX MATCH "ZENTANIM_VERSION_STRING \"([^\"]*)\"" unused "${header}")
set(version ${CMAKE_MATCH_1})
if(NOT version MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+$")
  message(FATAL_ERROR "no version in the installed version.h")
endif()

# The package needs nothing that no installed header uses: the header-only
# libraries of the glTF reader are not asked for, and no path of the build
# machine is in it.
file(GLOB package_files ${PREFIX}/${LIBDIR}/cmake/zentanim/*.cmake)
foreach(package_file IN LISTS package_files)
  file(READ ${package_file} package_text)
  if(package_text MATCHES "nlohmann|tiny_?gltf|/usr/include")
    message(FATAL_ERROR "${package_file} names a build-only dependency: ${CMAKE_MATCH_0}")
  endif()
endforeach()

# find_package(zentanim CONFIG REQUIRED) and zentanim::zentanim, with a
# consumer that uses both public headers (compile.h and sampler.h); any
# find_package(nlohmann_json) of the package would fail here.
run(${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK}/cmake -G Ninja -DCMAKE_MAKE_PROGRAM=${NINJA}
    -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_PREFIX_PATH=${PREFIX} -DCMAKE_DISABLE_FIND_PACKAGE_nlohmann_json=TRUE)
run(${CMAKE_COMMAND} --build ${WORK}/cmake)
run(${WORK}/cmake/consumer)
if(NOT run_output MATCHES "^zentanim ${version}\nskeleton [0-9]+ bytes\ntip at 0.5 s: 1 1 0\n$")
  message(FATAL_ERROR "consumer printed '${run_output}', expected the installed version ${version}, a skeleton and the tip's place")
endif()

# pkg-config --cflags --libs zentanim, found through PKG_CONFIG_PATH only.
if(NOT PKG_CONFIG)
  message(FATAL_ERROR "pkg-config not found (scripts/setup.sh installs it)")
endif()
set(ENV{PKG_CONFIG_PATH} ${PREFIX}/${LIBDIR}/pkgconfig)
run(${PKG_CONFIG} --modversion zentanim)
string(STRIP "${run_output}" pc_version)
if(NOT pc_version STREQUAL version)
  message(FATAL_ERROR "zentanim.pc says version ${pc_version}, the header ${version}")
endif()
run(${PKG_CONFIG} --cflags zentanim)
separate_arguments(cflags UNIX_COMMAND "${run_output}")
run(${PKG_CONFIG} --libs zentanim)
separate_arguments(libs UNIX_COMMAND "${run_output}")
foreach(lib IN LISTS libs)
  if(lib MATCHES "\\.a$" AND NOT EXISTS ${lib})
    message(FATAL_ERROR "zentanim.pc names a missing library ${lib}")
  endif()
endforeach()
run(${CXX} -std=c++20 ${cflags} ${SOURCE}/main.cpp -o ${WORK}/pkgconfig-consumer ${libs})
run(${WORK}/pkgconfig-consumer)
if(NOT run_output MATCHES "^zentanim ${version}\nskeleton [0-9]+ bytes\ntip at 0.5 s: 1 1 0\n$")
  message(FATAL_ERROR "pkg-config consumer printed '${run_output}'")
endif()
