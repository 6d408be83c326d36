# Asset builds with zentanimcompiler64: each binary skeleton and each binary
# animation is one custom command that depends on exactly what the compiler
# reads (the COLLADA or glTF document and the buffer files a glTF document
# names, the bind skeleton, the user-channel file, the additive base document)
# and on the compiler itself, so that make or ninja rebuild only what changed
# and run independent clips in parallel. Outputs are byte-identical run to
# run, so the commands can be cached or distributed. With MAXERROR each clip
# is compiled within that error budget (the smallest file the search finds)
# and checked by zentanimcheck right after, and a clip over the limit fails
# the build.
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
#     [JOINTNAMES] [ANIMATION <name or index>] [OPTIONS <compiler options>...]
#     [EXCLUDE_FROM_ALL])
#   Adds the custom target <target> (part of `all` unless EXCLUDE_FROM_ALL)
#   that compiles <dae> with -skel into <file>. ANIMATION chooses the clip of
#   a document with several whose pose the skeleton takes.
#
# zentanim_add_animations(<target> SKELETON <file or skeleton target>
#     PLATFORM <platform> CLIPS <dae>...
#     [ADDITIVE_BASE <dae> | SELF_ADDITIVE] [OUTPUT_DIR <dir>] [SUFFIX <ext>]
#     [LOCOJOINT <joint>] [STATS] [ANIMATION <name or index>] [OPTIONS <compiler options>...]
#     [MAXERROR <distance> [SHELL <distance>] [MAXUSERERROR <value>]] [EXCLUDE_FROM_ALL])
#   Adds the custom target <target> that compiles every clip into
#   <dir>/<clip name><ext> (default: the current binary folder and ".anim"),
#   with -anim, or -additiveanim against ADDITIVE_BASE, or -selfadditiveanim.
#   SKELETON names the bind skeleton file, or a target made by
#   zentanim_add_skeleton (its output is used and built first). STATS also
#   writes the statistics report <output>.txt. ANIMATION chooses, by name or
#   by index in decimal digits, the clip of each document (the base of an
#   additive clip keeps its default one). MAXERROR is an error budget: each
#   clip is compiled by `zentanim compile --max-error MAXERROR --shell SHELL
#   --user-channel-error MAXUSERERROR`, the smallest file the search finds
#   within it (a budget no file meets fails the build), and zentanimcheck
#   then measures it against its document (with -base or -selfadditive as the
#   clip's kind asks, -shell SHELL, -maxusererror MAXUSERERROR); a clip over
#   a limit, or one the check refuses, fails the build and its outputs are
#   removed, so the next build compiles it again. With MAXERROR the search
#   chooses the encodings and tolerances: leave -bitpacked, -tolerance and
#   -optimizertolerance out of OPTIONS.
#
# PLATFORM is one of pc, bex, kyte, vemba. OPTIONS are passed to the compiler
# as written, for example -bitpacked, -tolerance 0.0005, -buffersize 4096.
# The compiler's command line has neither a clip choice nor an error budget:
# with ANIMATION or MAXERROR the outputs are made by `zentanim compile` (the
# same bytes for the same settings), and OPTIONS are given to it in its own
# spelling (-bitpacked, -tolerance, -optimizertolerance, -disableoptimization
# and -buffersize have one; any other option stops the configuration).
# Relative inputs are taken from the current source folder, relative outputs
# from the current binary folder. Both functions set the target property
# ZENTANIM_OUTPUTS to the files they produce.
#
# The compiler is the imported zentanim::zentanimcompiler64 of the installed
# package or, inside the zentanim project, its zentanimcompiler64 target; the
# check likewise zentanim::zentanimcheck or zentanimcheck, and the program
# zentanim zentanim::zentanim_cli or zentanim_cli (zentanim::zentanim names
# the library).

include_guard(GLOBAL)
if(CMAKE_VERSION VERSION_LESS 3.20)
  message(FATAL_ERROR "zentanim asset functions need CMake 3.20 or newer")
endif()
# The script that runs the check of one clip lies beside this file.
set(_ZENTANIM_CHECK_CLIP_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/ZentanimCheckClip.cmake)

function(_zentanim_compiler out_var)
  if(TARGET zentanim::zentanimcompiler64)
    set(${out_var} zentanim::zentanimcompiler64 PARENT_SCOPE)
  elseif(TARGET zentanimcompiler64)
    set(${out_var} zentanimcompiler64 PARENT_SCOPE)
  else()
    message(FATAL_ERROR "zentanim: no compiler target; call find_package(zentanim CONFIG REQUIRED) first")
  endif()
endfunction()

# The program zentanim: the target zentanim_cli, its output named zentanim.
function(_zentanim_program out_var why)
  if(TARGET zentanim::zentanim_cli)
    set(${out_var} zentanim::zentanim_cli PARENT_SCOPE)
  elseif(TARGET zentanim_cli)
    set(${out_var} zentanim_cli PARENT_SCOPE)
  else()
    message(FATAL_ERROR "zentanim: ${why} needs the program zentanim; call find_package(zentanim CONFIG REQUIRED) first")
  endif()
endfunction()

# zentanim compile's spelling of the compiler OPTIONS, for the clips that
# zentanim compile makes (ANIMATION or MAXERROR). An option without one
# stops the configuration rather than being dropped.
function(_zentanim_translate_options function out_var)
  set(translated)
  set(options ${ARGN})
  list(LENGTH options count)
  set(index 0)
  while(index LESS count)
    list(GET options ${index} option)
    math(EXPR index "${index} + 1")
    if(option STREQUAL "-bitpacked")
      list(APPEND translated --compression bitpacked)
    elseif(option STREQUAL "-disableoptimization")
      list(APPEND translated --no-optimization)
    elseif(option MATCHES "^-(tolerance|optimizertolerance|buffersize)$")
      if(NOT index LESS count)
        message(FATAL_ERROR "${function}: OPTIONS ${option} needs a value")
      endif()
      list(GET options ${index} value)
      math(EXPR index "${index} + 1")
      set(long_option --${CMAKE_MATCH_1})
      if(option STREQUAL "-optimizertolerance")
        set(long_option --optimizer-tolerance)
      elseif(option STREQUAL "-buffersize")
        set(long_option --buffer-size)
      endif()
      list(APPEND translated ${long_option} ${value})
    else()
      message(FATAL_ERROR "${function}: OPTIONS ${option} has no counterpart in zentanim compile, "
                          "which compiles the clips of ANIMATION or MAXERROR")
    endif()
  endwhile()
  set(${out_var} ${translated} PARENT_SCOPE)
endfunction()

function(_zentanim_checker out_var)
  if(TARGET zentanim::zentanimcheck)
    set(${out_var} zentanim::zentanimcheck PARENT_SCOPE)
  elseif(TARGET zentanimcheck)
    set(${out_var} zentanimcheck PARENT_SCOPE)
  else()
    message(FATAL_ERROR "zentanim: MAXERROR needs zentanimcheck; call find_package(zentanim CONFIG REQUIRED) first")
  endif()
endfunction()

# "%20" and the other percent escapes of a URI's path, for ASCII characters.
function(_zentanim_uri_decode text out_var)
  set(decoded "")
  while(text MATCHES "^([^%]*)%([0-7][0-9A-Fa-f])(.*)$")
    math(EXPR code "0x${CMAKE_MATCH_2}")
    string(ASCII ${code} character)
    string(APPEND decoded "${CMAKE_MATCH_1}${character}")
    set(text "${CMAKE_MATCH_3}")
  endwhile()
  set(${out_var} "${decoded}${text}" PARENT_SCOPE)
endfunction()

# The JSON text of a .gltf file, or of the JSON chunk of a .glb file; empty
# for anything else (a COLLADA document).
function(_zentanim_gltf_json document out_var)
  set(${out_var} "" PARENT_SCOPE)
  file(READ ${document} magic LIMIT 4 HEX)
  if(magic STREQUAL "676c5446")  # "glTF": a GLB file
    file(READ ${document} header OFFSET 12 LIMIT 8 HEX)
    if(NOT header MATCHES "^(..)(..)(..)(..)4a534f4e$")  # the first chunk is "JSON"
      return()
    endif()
    math(EXPR length "0x${CMAKE_MATCH_4}${CMAKE_MATCH_3}${CMAKE_MATCH_2}${CMAKE_MATCH_1}")
    file(READ ${document} json OFFSET 20 LIMIT ${length})
  else()
    file(READ ${document} start LIMIT 64)
    if(NOT start MATCHES "^[ \t\r\n]*{")
      return()
    endif()
    file(READ ${document} json)
  endif()
  set(${out_var} "${json}" PARENT_SCOPE)
endfunction()

# Appends to `out_var` the document and the files it reads besides itself:
# the buffers of a glTF document named by relative paths (data: URIs are in
# the document; the compiler refuses every other form). The document is also
# a dependency of the configuration, so that a buffer renamed in it is seen.
function(_zentanim_document_inputs document out_var)
  set(inputs ${${out_var}} ${document})
  _zentanim_gltf_json(${document} json)
  if(json)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${document})
    string(JSON buffers ERROR_VARIABLE no_buffers LENGTH "${json}" buffers)
    if(NOT no_buffers AND buffers GREATER 0)
      cmake_path(GET document PARENT_PATH folder)
      math(EXPR last "${buffers} - 1")
      foreach(index RANGE ${last})
        string(JSON uri ERROR_VARIABLE no_uri GET "${json}" buffers ${index} uri)
        if(no_uri OR uri STREQUAL "" OR uri MATCHES "^[A-Za-z][A-Za-z0-9+.-]*:" OR uri MATCHES "^/")
          continue()
        endif()
        _zentanim_uri_decode("${uri}" path)
        cmake_path(ABSOLUTE_PATH path BASE_DIRECTORY ${folder} NORMALIZE)
        list(APPEND inputs ${path})
      endforeach()
    endif()
  endif()
  set(${out_var} ${inputs} PARENT_SCOPE)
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
    "DOCUMENT;OUTPUT;PLATFORM;USERCHANNELS;LOCOJOINT;BASEPOSETIME;ANIMATION" "OPTIONS")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "zentanim_add_skeleton: unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_DOCUMENT OR NOT arg_OUTPUT)
    message(FATAL_ERROR "zentanim_add_skeleton: DOCUMENT and OUTPUT are required")
  endif()
  _zentanim_check_platform("${arg_PLATFORM}")
  # A clip chosen by ANIMATION (its bind pose, its base-pose time) needs
  # zentanim compile: the fixed compiler's command line has no such choice.
  if(DEFINED arg_ANIMATION)
    _zentanim_program(compiler ANIMATION)
  else()
    _zentanim_compiler(compiler)
  endif()

  cmake_path(ABSOLUTE_PATH arg_DOCUMENT BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
  cmake_path(ABSOLUTE_PATH arg_OUTPUT BASE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} NORMALIZE)
  set(depends)
  _zentanim_document_inputs(${arg_DOCUMENT} depends)
  if(arg_USERCHANNELS)
    cmake_path(ABSOLUTE_PATH arg_USERCHANNELS BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
    list(APPEND depends ${arg_USERCHANNELS})
  endif()
  if(DEFINED arg_ANIMATION)
    set(command ${compiler} compile skeleton ${arg_DOCUMENT} -o ${arg_OUTPUT} --platform ${arg_PLATFORM}
                --animation ${arg_ANIMATION})
    if(arg_USERCHANNELS)
      list(APPEND command --user-channels ${arg_USERCHANNELS})
    endif()
    if(DEFINED arg_BASEPOSETIME)
      list(APPEND command --base-pose-time ${arg_BASEPOSETIME})
    endif()
    if(arg_JOINTNAMES)
      list(APPEND command --joint-names)
    endif()
    if(arg_LOCOJOINT)
      list(APPEND command --locomotion-joint ${arg_LOCOJOINT})
    endif()
    _zentanim_translate_options(zentanim_add_skeleton translated ${arg_OPTIONS})
    list(APPEND command ${translated})
  else()
    set(command ${compiler} -${arg_PLATFORM} -skel ${arg_DOCUMENT} ${arg_OUTPUT})
    if(arg_USERCHANNELS)
      list(APPEND command -userchannels ${arg_USERCHANNELS})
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
  endif()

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
    "SKELETON;PLATFORM;ADDITIVE_BASE;OUTPUT_DIR;SUFFIX;LOCOJOINT;MAXERROR;SHELL;MAXUSERERROR;ANIMATION" "CLIPS;OPTIONS")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "zentanim_add_animations: unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_SKELETON OR NOT arg_CLIPS)
    message(FATAL_ERROR "zentanim_add_animations: SKELETON and CLIPS are required")
  endif()
  if(arg_SELF_ADDITIVE AND arg_ADDITIVE_BASE)
    message(FATAL_ERROR "zentanim_add_animations: ADDITIVE_BASE and SELF_ADDITIVE exclude each other")
  endif()
  if((DEFINED arg_SHELL OR DEFINED arg_MAXUSERERROR) AND NOT DEFINED arg_MAXERROR)
    message(FATAL_ERROR "zentanim_add_animations: SHELL and MAXUSERERROR need MAXERROR")
  endif()
  _zentanim_check_platform("${arg_PLATFORM}")
  # The fixed compiler's command line has neither a clip choice nor an error
  # budget: with ANIMATION or MAXERROR the clips are made by zentanim compile,
  # which writes the same bytes for the same settings.
  set(use_program FALSE)
  if(DEFINED arg_ANIMATION OR DEFINED arg_MAXERROR)
    set(use_program TRUE)
    _zentanim_program(compiler "ANIMATION or MAXERROR")
  else()
    _zentanim_compiler(compiler)
  endif()
  if(DEFINED arg_MAXERROR)
    _zentanim_checker(checker)
  endif()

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
  set(program_mode animation)
  set(base_document "")
  set(base_inputs)
  set(check_kind)
  if(arg_ADDITIVE_BASE)
    set(mode -additiveanim)
    set(program_mode additive)
    set(base_document ${arg_ADDITIVE_BASE})
    cmake_path(ABSOLUTE_PATH base_document BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
    _zentanim_document_inputs(${base_document} base_inputs)
    set(check_kind -base ${base_document})
  elseif(arg_SELF_ADDITIVE)
    set(mode -selfadditiveanim)
    set(program_mode self-additive)
    set(check_kind -selfadditive)
  endif()
  # The check measures the clip that was compiled; the base of an additive
  # clip is its document's default clip either way.
  if(DEFINED arg_ANIMATION)
    list(APPEND check_kind -animation ${arg_ANIMATION})
  endif()
  set(check_limits)
  set(budget)
  if(DEFINED arg_MAXERROR)
    list(APPEND check_limits -maxerror ${arg_MAXERROR})
    list(APPEND budget --max-error ${arg_MAXERROR})
    if(DEFINED arg_SHELL)
      list(APPEND check_limits -shell ${arg_SHELL})
      list(APPEND budget --shell ${arg_SHELL})
    endif()
    if(DEFINED arg_MAXUSERERROR)
      list(APPEND check_limits -maxusererror ${arg_MAXUSERERROR})
      list(APPEND budget --user-channel-error ${arg_MAXUSERERROR})
    endif()
  endif()
  if(use_program)
    _zentanim_translate_options(zentanim_add_animations flags ${arg_OPTIONS})
    list(APPEND flags --platform ${arg_PLATFORM})
    if(DEFINED arg_ANIMATION)
      list(APPEND flags --animation ${arg_ANIMATION})
    endif()
    if(arg_LOCOJOINT)
      list(APPEND flags --locomotion-joint ${arg_LOCOJOINT})
    endif()
    if(arg_STATS)
      list(APPEND flags --stats)
    endif()
    list(APPEND flags ${budget})
    if(base_document)
      list(APPEND flags -b ${base_document})
    endif()
  else()
    set(flags ${arg_OPTIONS})
    if(arg_LOCOJOINT)
      list(APPEND flags -locojoint ${arg_LOCOJOINT})
    endif()
    if(arg_STATS)
      list(APPEND flags -stats)
    endif()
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
    set(clip_inputs)
    _zentanim_document_inputs(${clip} clip_inputs)
    set(check_command)
    set(check_depends)
    if(DEFINED arg_MAXERROR)
      # Each list goes to the script as one argument: its semicolons are
      # written as $<SEMICOLON>, which the command keeps.
      set(check_arguments -skel ${skeleton} -anim ${output} -source ${clip} ${check_kind} ${check_limits})
      string(REPLACE ";" "$<SEMICOLON>" check_arguments "${check_arguments}")
      string(REPLACE ";" "$<SEMICOLON>" check_outputs "${clip_outputs}")
      set(check_command COMMAND ${CMAKE_COMMAND} "-DCHECK=$<TARGET_FILE:${checker}>" "-DARGUMENTS=${check_arguments}"
                                "-DOUTPUTS=${check_outputs}" -P ${_ZENTANIM_CHECK_CLIP_SCRIPT})
      set(check_depends ${checker} $<TARGET_FILE:${checker}> ${_ZENTANIM_CHECK_CLIP_SCRIPT})
    endif()
    if(use_program)
      set(compile_command ${compiler} compile ${program_mode} ${clip} -s ${skeleton} -o ${output} ${flags})
    else()
      set(compile_command ${compiler} -${arg_PLATFORM} ${mode} ${base_document} ${clip} ${skeleton} ${output} ${flags})
    endif()
    add_custom_command(OUTPUT ${clip_outputs}
      COMMAND ${compile_command}
      ${check_command}
      DEPENDS ${clip_inputs} ${base_inputs} ${skeleton} ${skeleton_target} ${compiler} $<TARGET_FILE:${compiler}>
              ${check_depends}
      COMMENT "Compiling animation ${output_name}"
      VERBATIM)
    list(APPEND outputs ${clip_outputs})
  endforeach()
  _zentanim_add_target(${target} "${arg_EXCLUDE_FROM_ALL}" "${outputs}")
  if(skeleton_target)
    add_dependencies(${target} ${skeleton_target})
  endif()
endfunction()
