# Builds the asset project (assets/) against the installed tree with Ninja and
# checks that
# - its outputs equal, byte for byte, what the installed compiler writes when
#   run by hand with the same options;
# - a clip with MAXERROR is compiled within that error budget by zentanim
#   compile (another file than the default compile's, and the check passes);
# - ANIMATION compiles the chosen clip of a document with several;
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
set(zentanim ${PREFIX}/bin/zentanim)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${src} ${ref})
file(COPY ${EXAMPLES}/humanoid.dae ${EXAMPLES}/humanoid_userchannels.txt ${EXAMPLES}/walk.dae DESTINATION ${src})
file(COPY_FILE ${EXAMPLES}/walk.dae ${src}/walk_twin.dae)
# A glTF clip whose keys are in a buffer file beside it: "external%20data.bin".
file(COPY ${GLTF_FIXTURES}/external.gltf "${GLTF_FIXTURES}/external data.bin" DESTINATION ${src})
# Walk and Run in one document, and Run alone in another.
file(COPY ${ZENTANIM_FIXTURES}/two_clips.gltf ${ZENTANIM_FIXTURES}/run_only.gltf DESTINATION ${src})

# Builds, and sets `compiled` to the outputs of the compiler runs (of
# zentanimcompiler64 or of zentanim compile), in the form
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
    elseif(line MATCHES "/zentanim compile ")
      if(line MATCHES " compile skeleton [^ ]+ -o ${build}/([^ ]+)\\.skel")
        list(APPEND compiled ${CMAKE_MATCH_1}.skel)
      elseif(line MATCHES " compile [a-z-]+ [^ ]+ -s [^ ]+ -o ${build}/([^ ]+)\\.(anim|additive) ")
        list(APPEND compiled ${CMAKE_MATCH_1})
      else()
        message(FATAL_ERROR "unexpected zentanim compile command: ${line}")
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
                self_additive/walk gltf/external two_clips/rig.skel two_clips/two_clips two_clips_index/rig.skel
                two_clips_index/two_clips)

# The same compiles by hand, as scripts/run-example.sh runs them.
run(${compiler} -pc -skel ${src}/humanoid.dae ${ref}/humanoid.skel -userchannels ${src}/humanoid_userchannels.txt
    -baseposetime 0 -jointnames -locojoint Hips)
run(${compiler} -pc -anim ${src}/walk.dae ${ref}/humanoid.skel ${ref}/walk.anim -locojoint Hips -stats)
# MAXERROR 0.01 MAXUSERERROR 0.01: the error budget's search.
foreach(name IN ITEMS walk walk_twin)
  run(${zentanim} compile animation ${src}/${name}.dae -s ${ref}/humanoid.skel -o ${ref}/${name}_budget.anim
      --locomotion-joint Hips --stats --max-error 0.01 --user-channel-error 0.01)
endforeach()
run(${compiler} -pc -additiveanim ${src}/walk.dae ${src}/walk_twin.dae ${ref}/humanoid.skel ${ref}/additive.anim)
run(${compiler} -pc -selfadditiveanim ${src}/walk.dae ${ref}/humanoid.skel ${ref}/self_additive.anim)
# Run chosen from two_clips.gltf is Run alone in run_only.gltf.
run(${compiler} -pc -skel ${src}/two_clips.gltf ${ref}/two_clips.skel)
run(${compiler} -pc -anim ${src}/run_only.gltf ${ref}/two_clips.skel ${ref}/run.anim)
run(${zentanim} compile skeleton ${src}/two_clips.gltf -o ${ref}/two_clips_run.skel --animation 1)
run(${compiler} -pc -anim ${src}/run_only.gltf ${ref}/two_clips_run.skel ${ref}/run_on_run.anim)
foreach(pair IN ITEMS humanoid.skel=humanoid.skel clips/walk.anim=walk_budget.anim
                      clips/walk_twin.anim=walk_twin_budget.anim clips/walk.anim.txt=walk_budget.anim.txt
                      additive/walk_twin.anim=additive.anim self_additive/walk.additive=self_additive.anim
                      two_clips/rig.skel=two_clips.skel two_clips/two_clips.anim=run.anim
                      two_clips_index/rig.skel=two_clips_run.skel two_clips_index/two_clips.anim=run_on_run.anim)
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 built)
  list(GET pair 1 reference)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${build}/${built} ${ref}/${reference}
                  RESULT_VARIABLE different)
  if(different)
    message(FATAL_ERROR "${built} differs from the compiler's own output ${reference}")
  endif()
endforeach()

# The budget's file is not the default compile's: the search ran (and the
# check after it passed, or the build would have failed).
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${build}/clips/walk.anim ${ref}/walk.anim
                RESULT_VARIABLE different)
if(NOT different)
  message(FATAL_ERROR "clips/walk.anim with MAXERROR 0.01 equals the default compile: no error budget was searched")
endif()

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
# Every skeleton, and so every clip.
expect_compiles("compiler touched" humanoid.skel gltf/rig.skel clips/walk clips/walk_twin additive/walk_twin
                self_additive/walk gltf/external two_clips/rig.skel two_clips/two_clips)
# Only what zentanim compile makes.
touch_after_tick(${zentanim})
expect_compiles("zentanim touched" clips/walk clips/walk_twin gltf/external two_clips/two_clips
                two_clips_index/rig.skel two_clips_index/two_clips)
touch_after_tick("${src}/external data.bin")
expect_compiles("buffer file touched" gltf/rig.skel gltf/external)
touch_after_tick(${src}/external.gltf)
expect_compiles("glTF document touched" gltf/rig.skel gltf/external)
expect_compiles("nothing touched")

# Limits no compressed clip meets: the build fails, and the clip is not left
# behind as if it were up to date. MAXERROR 0 is refused by the budget's
# search; a tiny positive one cannot be met at the shell distance given.
set(limits "0|largest error must be a positive number"
           "0.0000001|error budget cannot be met: joint '[^']+' reaches at least")
set(case 0)
foreach(limit IN LISTS limits)
  string(REPLACE "|" ";" limit "${limit}")
  list(GET limit 0 max_error)
  list(GET limit 1 expected_message)
  math(EXPR case "${case} + 1")
  file(MAKE_DIRECTORY ${WORK}/maxerror${case})
  file(WRITE ${WORK}/maxerror${case}/CMakeLists.txt "cmake_minimum_required(VERSION 3.25)
project(maxerror NONE)
find_package(zentanim CONFIG REQUIRED)
zentanim_add_skeleton(rig DOCUMENT ${src}/humanoid.dae OUTPUT humanoid.skel PLATFORM pc)
zentanim_add_animations(clips SKELETON rig PLATFORM pc CLIPS ${src}/walk.dae MAXERROR ${max_error} SHELL 2)
")
  run(${CMAKE_COMMAND} -S ${WORK}/maxerror${case} -B ${WORK}/maxerror${case}-build -G Ninja
      -DCMAKE_MAKE_PROGRAM=${NINJA} -DCMAKE_PREFIX_PATH=${PREFIX})
  foreach(attempt IN ITEMS first second)
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK}/maxerror${case}-build -- -v RESULT_VARIABLE result
                    OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(result EQUAL 0 OR NOT out MATCHES "${expected_message}")
      message(FATAL_ERROR "${attempt} build with MAXERROR ${max_error}: expected '${expected_message}', got ${result}:\n${out}\n${err}")
    endif()
    if(NOT out MATCHES "--max-error ${max_error} --shell 2")
      message(FATAL_ERROR "${attempt} build with MAXERROR ${max_error} SHELL 2: the search did not get the budget:\n${out}")
    endif()
    if(EXISTS ${WORK}/maxerror${case}-build/walk.anim)
      message(FATAL_ERROR "${attempt} build with MAXERROR ${max_error} left walk.anim behind")
    endif()
  endforeach()
endforeach()

# Mistakes in a call stop the configuration with a message that names them.
set(mistakes
  "zentanim_add_skeleton(s DOCUMENT a.dae OUTPUT a.skel PLATFORM xbox)|unknown PLATFORM 'xbox'"
  "zentanim_add_skeleton(s DOCUMENT a.dae PLATFORM pc)|DOCUMENT and OUTPUT are required"
  "zentanim_add_animations(a SKELETON a.skel PLATFORM pc CLIPS x/walk.dae y/walk.dae)|two clips named walk"
  "zentanim_add_animations(a SKELETON a.skel PLATFORM pc SELF_ADDITIVE ADDITIVE_BASE b.dae CLIPS w.dae)|exclude each other"
  "zentanim_add_animations(a SKELETON a.skel PLATFORM pc SHELL 2 CLIPS w.dae)|SHELL and MAXUSERERROR need MAXERROR"
  "zentanim_add_animations(a SKELETON a.skel PLATFORM pc ANIMATION Run OPTIONS -userchannels u.txt CLIPS w.dae)|OPTIONS -userchannels has no counterpart")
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
