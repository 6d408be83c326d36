# Asset builds with zentanimcompiler64: each binary skeleton and each binary
# animation is one custom command that depends on exactly what the compiler
# reads (the COLLADA document, the bind skeleton, the user-channel file, the
# additive base document) and on the compiler itself, so that make or ninja
# rebuild only what changed and run independent clips in parallel. Outputs are
# byte-identical run to run, so the commands can be cached or distributed.
#
#   find_package(zentanim CONFIG REQUIRED)   # or, inside this project, nothing
#
#   zentanim_add_skeleton(humanoid_skeleton
#     DOCUMENT humanoid.dae OUTPUT humanoid.skel PLATFORM pc
#     USERCHANNELS humanoid_userchannels.txt LOCOJOINT Hips JOINTNAMES BASEPOSETIME 0)
#
#   zentanim_add_animations(humanoid_clips
#     SKELETON humanoid_skeleton PLATFORM pc LOCOJOINT Hips
#     CLIPS walk.dae run.dae OUTPUT_DIR anims)
#
# zentanim_add_skeleton(<target> DOCUMENT <dae> OUTPUT <file> PLATFORM <platform>
#     [USERCHANNELS <file>] [LOCOJOINT <joint>] [BASEPOSETIME <seconds>]
#     [JOINTNAMES] [OPTIONS <compiler options>...] [EXCLUDE_FROM_ALL])
#   Adds the custom target <target> (part of `all` unless EXCLUDE_FROM_ALL)
#   that compiles <dae> with -skel into <file>.
#
# zentanim_add_animations(<target> SKELETON <file or skeleton target>
#     PLATFORM <platform> CLIPS <dae>...
#     [ADDITIVE_BASE <dae> | SELF_ADDITIVE] [OUTPUT_DIR <dir>] [SUFFIX <ext>]
#     [LOCOJOINT <joint>] [STATS] [OPTIONS <compiler options>...] [EXCLUDE_FROM_ALL])
#   Adds the custom target <target> that compiles every clip into
#   <dir>/<clip name><ext> (default: the current binary folder and ".anim"),
#   with -anim, or -additiveanim against ADDITIVE_BASE, or -selfadditiveanim.
#   SKELETON names the bind skeleton file, or a target made by
#   zentanim_add_skeleton (its output is used and built first). STATS also
#   writes the statistics report <output>.txt.
#
# PLATFORM is one of pc, bex, kyte, vemba. OPTIONS are passed to the compiler
# as written, for example -bitpacked, -tolerance 0.0005, -buffersize 4096.
# Relative inputs are taken from the current source folder, relative outputs
# from the current binary folder. Both functions set the target property
# ZENTANIM_OUTPUTS to the files they produce.
#
# The compiler is the imported zentanim::zentanimcompiler64 of the installed
# package or, inside the zentanim project, its zentanimcompiler64 target.

include_guard(GLOBAL)
if(CMAKE_VERSION VERSION_LESS 3.20)
  message(FATAL_ERROR "zentanim asset functions need CMake 3.20 or newer")
endif()

function(_zentanim_compiler out_var)
  if(TARGET zentanim::zentanimcompiler64)
    set(${out_var} zentanim::zentanimcompiler64 PARENT_SCOPE)
  elseif(TARGET zentanimcompiler64)
    set(${out_var} zentanimcompiler64 PARENT_SCOPE)
  else()
    message(FATAL_ERROR "zentanim: no compiler target; call find_package(zentanim CONFIG REQUIRED) first")
  endif()
endfunction()

function(_zentanim_check_platform platform)
  if(NOT platform)
    message(FATAL_ERROR "zentanim: PLATFORM is required (pc, bex, kyte or vemba)")
  endif()
  if(NOT platform MATCHES "^(pc|bex|kyte|vemba)$")
    message(FATAL_ERROR "zentanim: unknown PLATFORM '${platform}' (pc, bex, kyte or vemba)")
  endif()
endfunction()

function(_zentanim_add_target target exclude_from_all outputs)
  if(exclude_from_all)
    add_custom_target(${target} DEPENDS ${outputs})
  else()
    add_custom_target(${target} ALL DEPENDS ${outputs})
  endif()
  set_property(TARGET ${target} PROPERTY ZENTANIM_OUTPUTS ${outputs})
endfunction()

function(zentanim_add_skeleton target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "JOINTNAMES;EXCLUDE_FROM_ALL"
    "DOCUMENT;OUTPUT;PLATFORM;USERCHANNELS;LOCOJOINT;BASEPOSETIME" "OPTIONS")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "zentanim_add_skeleton: unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_DOCUMENT OR NOT arg_OUTPUT)
    message(FATAL_ERROR "zentanim_add_skeleton: DOCUMENT and OUTPUT are required")
  endif()
  _zentanim_check_platform("${arg_PLATFORM}")
  _zentanim_compiler(compiler)

  cmake_path(ABSOLUTE_PATH arg_DOCUMENT BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
  cmake_path(ABSOLUTE_PATH arg_OUTPUT BASE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} NORMALIZE)
  set(command ${compiler} -${arg_PLATFORM} -skel ${arg_DOCUMENT} ${arg_OUTPUT})
  set(depends ${arg_DOCUMENT})
  if(arg_USERCHANNELS)
    cmake_path(ABSOLUTE_PATH arg_USERCHANNELS BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
    list(APPEND command -userchannels ${arg_USERCHANNELS})
    list(APPEND depends ${arg_USERCHANNELS})
  endif()
  if(DEFINED arg_BASEPOSETIME)
    list(APPEND command -baseposetime ${arg_BASEPOSETIME})
  endif()
  if(arg_JOINTNAMES)
    list(APPEND command -jointnames)
  endif()
  if(arg_LOCOJOINT)
    list(APPEND command -locojoint ${arg_LOCOJOINT})
  endif()
  list(APPEND command ${arg_OPTIONS})

  cmake_path(GET arg_OUTPUT PARENT_PATH output_dir)
  file(MAKE_DIRECTORY ${output_dir})
  file(RELATIVE_PATH output_name ${CMAKE_BINARY_DIR} ${arg_OUTPUT})
  add_custom_command(OUTPUT ${arg_OUTPUT}
    COMMAND ${command}
    DEPENDS ${depends} ${compiler} $<TARGET_FILE:${compiler}>
    COMMENT "Compiling skeleton ${output_name}"
    VERBATIM)
  _zentanim_add_target(${target} "${arg_EXCLUDE_FROM_ALL}" ${arg_OUTPUT})
endfunction()

function(zentanim_add_animations target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "SELF_ADDITIVE;STATS;EXCLUDE_FROM_ALL"
    "SKELETON;PLATFORM;ADDITIVE_BASE;OUTPUT_DIR;SUFFIX;LOCOJOINT" "CLIPS;OPTIONS")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "zentanim_add_animations: unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_SKELETON OR NOT arg_CLIPS)
    message(FATAL_ERROR "zentanim_add_animations: SKELETON and CLIPS are required")
  endif()
  if(arg_SELF_ADDITIVE AND arg_ADDITIVE_BASE)
    message(FATAL_ERROR "zentanim_add_animations: ADDITIVE_BASE and SELF_ADDITIVE exclude each other")
  endif()
  _zentanim_check_platform("${arg_PLATFORM}")
  _zentanim_compiler(compiler)

  # The bind skeleton: a file, or the output of a zentanim_add_skeleton target.
  set(skeleton_target "")
  if(TARGET ${arg_SKELETON})
    set(skeleton_target ${arg_SKELETON})
    get_target_property(skeleton ${arg_SKELETON} ZENTANIM_OUTPUTS)
    list(LENGTH skeleton skeleton_count)
    if(NOT skeleton OR NOT skeleton_count EQUAL 1)
      message(FATAL_ERROR "zentanim_add_animations: target ${arg_SKELETON} was not made by zentanim_add_skeleton")
    endif()
  else()
    set(skeleton ${arg_SKELETON})
    cmake_path(ABSOLUTE_PATH skeleton BASE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} NORMALIZE)
  endif()

  if(NOT arg_OUTPUT_DIR)
    set(arg_OUTPUT_DIR ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  cmake_path(ABSOLUTE_PATH arg_OUTPUT_DIR BASE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} NORMALIZE)
  file(MAKE_DIRECTORY ${arg_OUTPUT_DIR})
  if(NOT DEFINED arg_SUFFIX)
    set(arg_SUFFIX .anim)
  endif()

  set(mode -anim)
  set(base_document "")
  if(arg_ADDITIVE_BASE)
    set(mode -additiveanim)
    set(base_document ${arg_ADDITIVE_BASE})
    cmake_path(ABSOLUTE_PATH base_document BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
  elseif(arg_SELF_ADDITIVE)
    set(mode -selfadditiveanim)
  endif()
  set(flags ${arg_OPTIONS})
  if(arg_LOCOJOINT)
    list(APPEND flags -locojoint ${arg_LOCOJOINT})
  endif()
  if(arg_STATS)
    list(APPEND flags -stats)
  endif()

  set(outputs)
  set(seen_names)
  foreach(clip IN LISTS arg_CLIPS)
    cmake_path(ABSOLUTE_PATH clip BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
    cmake_path(GET clip STEM LAST_ONLY name)
    if(name IN_LIST seen_names)
      message(FATAL_ERROR "zentanim_add_animations: two clips named ${name} would write the same output")
    endif()
    list(APPEND seen_names ${name})
    set(output ${arg_OUTPUT_DIR}/${name}${arg_SUFFIX})
    file(RELATIVE_PATH output_name ${CMAKE_BINARY_DIR} ${output})
    set(clip_outputs ${output})
    if(arg_STATS)
      list(APPEND clip_outputs ${output}.txt)
    endif()
    add_custom_command(OUTPUT ${clip_outputs}
      COMMAND ${compiler} -${arg_PLATFORM} ${mode} ${base_document} ${clip} ${skeleton} ${output} ${flags}
      DEPENDS ${clip} ${base_document} ${skeleton} ${skeleton_target} ${compiler} $<TARGET_FILE:${compiler}>
      COMMENT "Compiling animation ${output_name}"
      VERBATIM)
    list(APPEND outputs ${clip_outputs})
  endforeach()
  _zentanim_add_target(${target} "${arg_EXCLUDE_FROM_ALL}" "${outputs}")
  if(skeleton_target)
    add_dependencies(${target} ${skeleton_target})
  endif()
endfunction()
