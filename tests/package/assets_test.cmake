# Builds the asset project (assets/) against the installed tree with Ninja and
# checks that
# - its outputs equal, byte for byte, what the installed compiler writes when
#   run by hand with the same options;
# - a second build runs nothing;
# - touching one clip recompiles only the outputs made from that clip;
# - touching the buffer file of a .gltf clip recompiles what is made from it;
# - touching the user-channel file or the compiler recompiles everything;
# - a clip checked with MAXERROR that is over the limit fails the build and
#   leaves no output behind, so that the next build tries again;
# - mistakes in a call fail the configuration with a message.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    string(JOIN " " command ${ARGN})
    message(FATAL_ERROR "failed (${result}): ${command}\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

set(src ${WORK}/src)
set(build ${WORK}/build)
set(ref ${WORK}/reference)
set(compiler ${PREFIX}/bin/zentanimcompiler64)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${src} ${ref})
file(COPY ${EXAMPLES}/humanoid.dae ${EXAMPLES}/humanoid_userchannels.txt ${EXAMPLES}/walk.dae DESTINATION ${src})
file(COPY_FILE ${EXAMPLES}/walk.dae ${src}/walk_twin.dae)
# A glTF clip whose keys are in a buffer file beside it: "external%20data.bin".
file(COPY ${GLTF_FIXTURES}/external.gltf "${GLTF_FIXTURES}/external data.bin" DESTINATION ${src})

# Builds, and sets `compiled` to the outputs of the compiler runs, in the form
# "humanoid.skel", "clips/walk", "additive/walk_twin" (relative to the build
# folder).
function(build_and_list_compiles)
  run(${CMAKE_COMMAND} --build ${build} -- -v)
  set(compiled)
  string(REPLACE "\n" ";" lines "${run_output}")
  foreach(line IN LISTS lines)
    if(line MATCHES "zentanimcompiler64 ")
      if(line MATCHES " -skel [^ ]+ ${build}/([^ ]+)\\.skel")
        list(APPEND compiled ${CMAKE_MATCH_1}.skel)
      elseif(line MATCHES " -anim [^ ]+ [^ ]+ ${build}/([^ ]+)\\.anim")
        list(APPEND compiled ${CMAKE_MATCH_1})
      elseif(line MATCHES " -additiveanim [^ ]+ [^ ]+ [^ ]+ ${build}/([^ ]+)\\.anim")
        list(APPEND compiled ${CMAKE_MATCH_1})
      elseif(line MATCHES " -selfadditiveanim [^ ]+ [^ ]+ ${build}/([^ ]+)\\.additive")
        list(APPEND compiled ${CMAKE_MATCH_1})
      else()
        message(FATAL_ERROR "unexpected compiler command: ${line}")
      endif()
    endif()
  endforeach()
  list(SORT compiled)
  set(compiled "${compiled}" PARENT_SCOPE)
endfunction()

function(expect_compiles step)
  build_and_list_compiles()
  set(expected ${ARGN})
  list(SORT expected)
  if(NOT "${compiled}" STREQUAL "${expected}")
    message(FATAL_ERROR "${step}: compiled [${compiled}], expected [${expected}]")
  endif()
endfunction()

run(${CMAKE_COMMAND} -S ${SOURCE} -B ${build} -G Ninja -DCMAKE_MAKE_PROGRAM=${NINJA}
    -DCMAKE_PREFIX_PATH=${PREFIX} -DZENT_ASSET_SOURCE_DIR=${src})
expect_compiles("first build" humanoid.skel gltf/rig.skel clips/walk clips/walk_twin additive/walk_twin
                self_additive/walk gltf/external)

# The same compiles by hand, as scripts/run-example.sh runs them.
run(${compiler} -pc -skel ${src}/humanoid.dae ${ref}/humanoid.skel -userchannels ${src}/humanoid_userchannels.txt
    -baseposetime 0 -jointnames -locojoint Hips)
run(${compiler} -pc -anim ${src}/walk.dae ${ref}/humanoid.skel ${ref}/walk.anim -locojoint Hips -stats)
run(${compiler} -pc -anim ${src}/walk_twin.dae ${ref}/humanoid.skel ${ref}/walk_twin.anim -locojoint Hips -stats)
run(${compiler} -pc -additiveanim ${src}/walk.dae ${src}/walk_twin.dae ${ref}/humanoid.skel ${ref}/additive.anim)
run(${compiler} -pc -selfadditiveanim ${src}/walk.dae ${ref}/humanoid.skel ${ref}/self_additive.anim)
foreach(pair IN ITEMS humanoid.skel=humanoid.skel clips/walk.anim=walk.anim clips/walk_twin.anim=walk_twin.anim
                      clips/walk.anim.txt=walk.anim.txt additive/walk_twin.anim=additive.anim
                      self_additive/walk.additive=self_additive.anim)
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 built)
  list(GET pair 1 reference)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${build}/${built} ${ref}/${reference}
                  RESULT_VARIABLE different)
  if(different)
    message(FATAL_ERROR "${built} differs from the compiler's own output ${reference}")
  endif()
endforeach()

# The file system stamps times in steps of a clock tick: a file touched in the
# tick its outputs were written in would not look newer than them.
function(touch_after_tick path)
  execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 0.05)
  file(TOUCH ${path})
endfunction()

expect_compiles("second build")
touch_after_tick(${src}/walk_twin.dae)
expect_compiles("walk_twin.dae touched" clips/walk_twin additive/walk_twin)
touch_after_tick(${src}/walk.dae)
expect_compiles("walk.dae touched" clips/walk additive/walk_twin self_additive/walk)
touch_after_tick(${src}/humanoid_userchannels.txt)
expect_compiles("user channels touched" humanoid.skel clips/walk clips/walk_twin additive/walk_twin self_additive/walk)
touch_after_tick(${compiler})
expect_compiles("compiler touched" humanoid.skel gltf/rig.skel clips/walk clips/walk_twin additive/walk_twin
                self_additive/walk gltf/external)
touch_after_tick("${src}/external data.bin")
expect_compiles("buffer file touched" gltf/rig.skel gltf/external)
touch_after_tick(${src}/external.gltf)
expect_compiles("glTF document touched" gltf/rig.skel gltf/external)
expect_compiles("nothing touched")

# A limit no compressed clip meets: the check fails the build, and the clip
# is not left behind as if it were up to date.
file(MAKE_DIRECTORY ${WORK}/maxerror)
file(WRITE ${WORK}/maxerror/CMakeLists.txt "cmake_minimum_required(VERSION 3.25)
project(maxerror NONE)
find_package(zentanim CONFIG REQUIRED)
zentanim_add_skeleton(rig DOCUMENT ${src}/humanoid.dae OUTPUT humanoid.skel PLATFORM pc)
zentanim_add_animations(clips SKELETON rig PLATFORM pc CLIPS ${src}/walk.dae MAXERROR 0 SHELL 2)
")
run(${CMAKE_COMMAND} -S ${WORK}/maxerror -B ${WORK}/maxerror-build -G Ninja -DCMAKE_MAKE_PROGRAM=${NINJA}
    -DCMAKE_PREFIX_PATH=${PREFIX})
foreach(attempt IN ITEMS first second)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK}/maxerror-build RESULT_VARIABLE result
                  OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(result EQUAL 0 OR NOT out MATCHES "Failed: object-space error [^\n]* exceeds -maxerror 0")
    message(FATAL_ERROR "${attempt} build with MAXERROR 0: expected the check to fail it, got ${result}:\n${out}\n${err}")
  endif()
  if(NOT out MATCHES "shell distance 2")
    message(FATAL_ERROR "${attempt} build with MAXERROR 0 SHELL 2: the check did not get -shell 2:\n${out}")
  endif()
  if(EXISTS ${WORK}/maxerror-build/walk.anim)
    message(FATAL_ERROR "${attempt} build with MAXERROR 0 left walk.anim behind")
  endif()
endforeach()

# Mistakes in a call stop the configuration with a message that names them.
set(mistakes
  "zentanim_add_skeleton(s DOCUMENT a.dae OUTPUT a.skel PLATFORM xbox)|unknown PLATFORM 'xbox'"
  "zentanim_add_skeleton(s DOCUMENT a.dae PLATFORM pc)|DOCUMENT and OUTPUT are required"
  "zentanim_add_animations(a SKELETON a.skel PLATFORM pc CLIPS x/walk.dae y/walk.dae)|two clips named walk"
  "zentanim_add_animations(a SKELETON a.skel PLATFORM pc SELF_ADDITIVE ADDITIVE_BASE b.dae CLIPS w.dae)|exclude each other"
  "zentanim_add_animations(a SKELETON a.skel PLATFORM pc SHELL 2 CLIPS w.dae)|SHELL and MAXUSERERROR need MAXERROR")
foreach(mistake IN LISTS mistakes)
  string(REPLACE "|" ";" mistake "${mistake}")
  list(GET mistake 0 call)
  list(GET mistake 1 expected_message)
  file(WRITE ${WORK}/mistake/CMakeLists.txt
       "cmake_minimum_required(VERSION 3.25)\nproject(mistake NONE)\nfind_package(zentanim CONFIG REQUIRED)\n${call}\n")
  file(REMOVE_RECURSE ${WORK}/mistake-build)
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${WORK}/mistake -B ${WORK}/mistake-build -G Ninja
                          -DCMAKE_MAKE_PROGRAM=${NINJA} -DCMAKE_PREFIX_PATH=${PREFIX}
                  RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE err)
  string(FIND "${err}" "${expected_message}" at)
  if(result EQUAL 0 OR at EQUAL -1)
    message(FATAL_ERROR "${call}: expected a failure naming '${expected_message}', got ${result}:\n${err}")
  endif()
endforeach()
