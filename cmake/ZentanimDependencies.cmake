# The libraries the tool chain builds on, found for the machine the programs
# are built for:
#
# - expat (the COLLADA reader's XML parser): the installed package, or, when
#   ZENT_EXPAT_SOURCE_DIR names an expat source folder (the Debian source
#   package that scripts/setup.sh fetches for a Windows build), built here as a
#   static library with the options Debian builds its own with.
# - tinygltf and nlohmann-json (the glTF reader) and CLI11 (zentanim's command
#   line): header-only. A cross build
#   takes the build machine's Debian headers, copied alone into the build tree
#   so that no other header of /usr/include reaches the target's compiler; a
#   native Windows build the copies in ZENT_HEADER_DIR.
# - GoogleTest (the tests): the installed package, or the sources of Debian's
#   googletest package (/usr/src/googletest) built for the target.
#
# Defines EXPAT::EXPAT, nlohmann_json::nlohmann_json, TINYGLTF_INCLUDE_DIR and,
# with tests, GTest::gtest and GTest::gtest_main.

set(ZENT_EXPAT_SOURCE_DIR "" CACHE PATH "expat sources to build instead of the installed library (the folder holding expat's CMakeLists.txt)")
if(CMAKE_CROSSCOMPILING)
  set(zent_default_googletest /usr/src/googletest)
else()
  set(zent_default_googletest "")
endif()
set(ZENT_GOOGLETEST_SOURCE_DIR "${zent_default_googletest}" CACHE PATH "GoogleTest sources to build instead of the installed library")

# expat.
if(ZENT_EXPAT_SOURCE_DIR)
  if(NOT EXISTS ${ZENT_EXPAT_SOURCE_DIR}/CMakeLists.txt)
    message(FATAL_ERROR "ZENT_EXPAT_SOURCE_DIR=${ZENT_EXPAT_SOURCE_DIR} holds no expat CMakeLists.txt")
  endif()
  # As Debian configures its libexpat: DTD and namespace support, 1024 bytes of
  # context, char text; allocation tracking (XML_GE) where the sources have it.
  foreach(off IN ITEMS EXPAT_BUILD_TOOLS EXPAT_BUILD_EXAMPLES EXPAT_BUILD_TESTS EXPAT_BUILD_DOCS
                       EXPAT_BUILD_FUZZERS EXPAT_BUILD_PKGCONFIG EXPAT_SHARED_LIBS EXPAT_ENABLE_INSTALL)
    set(${off} OFF CACHE BOOL "" FORCE)
  endforeach()
  # DTD and namespace support are defined to 1 below, as Debian's configure
  # script defines them: expat's CMake file defines them empty, which the
  # "#if XML_DTD == 1" tests of Debian's security patches do not take.
  set(EXPAT_DTD OFF CACHE BOOL "" FORCE)
  set(EXPAT_NS OFF CACHE BOOL "" FORCE)
  set(EXPAT_CONTEXT_BYTES 1024 CACHE STRING "" FORCE)
  set(EXPAT_CHAR_TYPE char CACHE STRING "" FORCE)
  set(EXPAT_LARGE_SIZE OFF CACHE BOOL "" FORCE)
  set(EXPAT_MIN_SIZE OFF CACHE BOOL "" FORCE)
  add_subdirectory(${ZENT_EXPAT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/_deps/expat EXCLUDE_FROM_ALL SYSTEM)
  target_compile_definitions(expat PRIVATE XML_DTD=1 XML_NS=1)
  file(STRINGS ${ZENT_EXPAT_SOURCE_DIR}/lib/xmlparse.c zent_expat_ge REGEX "XML_GE")
  if(zent_expat_ge)
    target_compile_definitions(expat PRIVATE XML_GE=1)
  endif()
  # expat's own warnings are not the project's.
  set_target_properties(expat PROPERTIES COMPILE_OPTIONS "")
  add_library(EXPAT::EXPAT ALIAS expat)
else()
  find_package(EXPAT REQUIRED)
endif()

# tinygltf and nlohmann-json.
set(ZENT_HEADER_DIR "" CACHE PATH "Folder holding tiny_gltf.h, nlohmann/ and CLI/ (Debian's headers, copied by scripts/setup.sh --windows into build-deps/include)")
if(NOT ZENT_HEADER_DIR AND CMAKE_CROSSCOMPILING)
  # The build machine's headers, alone in a folder of the build tree.
  find_path(ZENT_HOST_TINYGLTF_DIR tiny_gltf.h PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  find_path(ZENT_HOST_NLOHMANN_DIR nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  find_path(ZENT_HOST_CLI11_DIR CLI/CLI.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  set(zent_headers ${PROJECT_BINARY_DIR}/_deps/include)
  file(COPY ${ZENT_HOST_TINYGLTF_DIR}/tiny_gltf.h DESTINATION ${zent_headers})
  file(COPY ${ZENT_HOST_NLOHMANN_DIR}/nlohmann DESTINATION ${zent_headers})
  file(COPY ${ZENT_HOST_CLI11_DIR}/CLI DESTINATION ${zent_headers})
else()
  set(zent_headers ${ZENT_HEADER_DIR})
endif()
if(zent_headers)
  if(NOT EXISTS ${zent_headers}/tiny_gltf.h OR NOT EXISTS ${zent_headers}/nlohmann/json.hpp)
    message(FATAL_ERROR "${zent_headers} holds no tiny_gltf.h and nlohmann/json.hpp")
  endif()
  set(TINYGLTF_INCLUDE_DIR ${zent_headers} CACHE PATH "" FORCE)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${zent_headers})
  # CLI11, zentanim's argument parser, from the same folder.
  if(NOT EXISTS ${zent_headers}/CLI/CLI.hpp)
    message(FATAL_ERROR "${zent_headers} holds no CLI/CLI.hpp")
  endif()
  add_library(CLI11::CLI11 INTERFACE IMPORTED)
  set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${zent_headers})
else()
  find_path(TINYGLTF_INCLUDE_DIR tiny_gltf.h REQUIRED)
  find_package(nlohmann_json 3 REQUIRED)
endif()

# GoogleTest.
if(ZENT_BUILD_TESTS)
  if(ZENT_GOOGLETEST_SOURCE_DIR)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
    set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)  # MSVC: the same C runtime as the project
    add_subdirectory(${ZENT_GOOGLETEST_SOURCE_DIR} ${PROJECT_BINARY_DIR}/_deps/googletest EXCLUDE_FROM_ALL SYSTEM)
    foreach(gtest_target IN ITEMS gtest gtest_main)
      set_target_properties(${gtest_target} PROPERTIES COMPILE_OPTIONS "")
    endforeach()
  else()
    find_package(GTest REQUIRED)
  endif()
endif()

# The C math library, where it is a library of its own.
if(MSVC)
  set(ZENT_LIBM)
else()
  set(ZENT_LIBM m)
endif()
