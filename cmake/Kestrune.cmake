# Shared helpers for the project's targets.

function(kestrune_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(KESTRUNE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(KESTRUNE_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

# kestrune_library(name ALIAS Kestrune::X SOURCES ... [LIBS ...] [INCLUDE_AS path])
# A layer's headers are included as "<path>/File.h" (path: the folder's name
# unless INCLUDE_AS says otherwise). Each layer gets an include root of its
# own in the build tree that holds only that layer (a link to its folder), and
# that root is PUBLIC on the target: a file can include a layer's headers only
# where its target links that layer, directly or through another.
function(kestrune_library name)
  cmake_parse_arguments(A "" "ALIAS;INCLUDE_AS" "SOURCES;LIBS" ${ARGN})
  if(NOT A_ALIAS)
    message(FATAL_ERROR "kestrune_library(${name}): ALIAS Kestrune::<Name> is required")
  endif()
  if(NOT A_INCLUDE_AS)
    get_filename_component(A_INCLUDE_AS ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  endif()
  add_library(${name} STATIC ${A_SOURCES})
  add_library(${A_ALIAS} ALIAS ${name})
  set(root ${PROJECT_BINARY_DIR}/include/${name})
  get_filename_component(parent ${root}/${A_INCLUDE_AS} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${A_INCLUDE_AS} SYMBOLIC)
  target_include_directories(${name} PUBLIC ${root})
  target_link_libraries(${name} PUBLIC ${A_LIBS})
  kestrune_warnings(${name})
endfunction()

# Every subfolder of the calling folder that has a CMakeLists.txt is added, so a
# new test area or layer is one folder and touches no shared file.
function(kestrune_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# kestrune_test(name SOURCES ... LIBS ... [LABELS ...] [TIMEOUT s] [ENGINE])
# Unit tests run on the offscreen platform; ENGINE marks tests that start the
# real browser engine (the sandbox is switched off only when running as root).
function(kestrune_test name)
  cmake_parse_arguments(A "ENGINE" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${A_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  kestrune_warnings(${name})
  add_test(NAME ${name} COMMAND ${name})
  set(env "QT_QPA_PLATFORM=offscreen" "QT_LOGGING_RULES=qt.webenginecontext.debug=false"
          "QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu --no-first-run --disable-background-networking --disable-component-update --disable-sync --disable-quic")
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 120)
  endif()
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${A_TIMEOUT} LABELS "${A_LABELS}")
endfunction()

# kestrune_loopback_client(target PORT port [MAIN file]): the normal program
# with every operator host on 127.0.0.1:PORT, for tests and benchmarks that
# serve the operator's pages themselves. MAIN replaces the program's entry
# point (a probe, a program that stamps its start-up phases). Only the
# channel table is compiled again, against a BuildConfig.h of its own; that
# object file takes precedence over the copy in the channel archive, so no
# second full build is needed.
function(kestrune_loopback_client target)
  cmake_parse_arguments(A "" "PORT;MAIN" "" ${ARGN})
  if(NOT A_PORT)
    message(FATAL_ERROR "kestrune_loopback_client(${target}): PORT is required")
  endif()
  if(NOT A_MAIN)
    set(A_MAIN ${PROJECT_SOURCE_DIR}/src/app/main.cpp)
  endif()
  set(KESTRUNE_OPERATOR_HOST 127.0.0.1:${A_PORT})
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/generated-${target})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/BuildConfig.h.in ${dir}/kestrune/BuildConfig.h @ONLY)
  add_executable(${target} ${A_MAIN} ${PROJECT_SOURCE_DIR}/src/channel/ChannelTable.cpp)
  target_include_directories(${target} BEFORE PRIVATE ${dir})
  target_link_libraries(${target} PRIVATE Kestrune::Startup Kestrune::Engine)
  kestrune_warnings(${target})
endfunction()
