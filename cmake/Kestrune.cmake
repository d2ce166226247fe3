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

# The tiers a test can belong to; every test carries exactly one of them as a
# label, so that `ctest -L '^unit$'` and the like select one tier. (The
# address fuzzer is a clang build of its own, run by ./scripts/test, not by
# ctest.)
set(KESTRUNE_TEST_TIERS unit integration e2e package)

# kestrune_test(name TIER tier SOURCES ... LIBS ... [LABELS extra...] [TIMEOUT s])
# The test runs on the offscreen platform, with the engine's flags for a
# machine without a GPU or network; LABELS adds labels beside the tier. Its
# program is part of the target kestrune_<tier>_tests.
function(kestrune_test name)
  cmake_parse_arguments(A "" "TIER;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(A_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "kestrune_test(${name}): unknown arguments ${A_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT A_TIER IN_LIST KESTRUNE_TEST_TIERS)
    message(FATAL_ERROR "kestrune_test(${name}): TIER must be one of ${KESTRUNE_TEST_TIERS}, not '${A_TIER}'")
  endif()
  get_property(checked DIRECTORY PROPERTY KESTRUNE_TIERS_CHECKED)
  if(NOT checked)
    set_property(DIRECTORY PROPERTY KESTRUNE_TIERS_CHECKED TRUE)
    cmake_language(DEFER CALL kestrune_check_test_tiers)
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${A_LIBS})
  # kestrune_<tier>_tests builds the programs of one tier, before ctest can
  # name them (ctest lists no command for a program not built yet).
  if(NOT TARGET kestrune_${A_TIER}_tests)
    add_custom_target(kestrune_${A_TIER}_tests)
  endif()
  add_dependencies(kestrune_${A_TIER}_tests ${name})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  # Pictures and logs a test keeps for a person to look at go here, in the
  # build tree, never in a folder other builds share.
  target_compile_definitions(${name} PRIVATE KESTRUNE_TEST_ARTIFACTS="${PROJECT_BINARY_DIR}/test-artifacts/${name}")
  kestrune_warnings(${name})
  add_test(NAME ${name} COMMAND ${name})
  set(env "QT_QPA_PLATFORM=offscreen" "QT_LOGGING_RULES=qt.webenginecontext.debug=false"
          "QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu --no-first-run --disable-background-networking --disable-component-update --disable-sync --disable-quic")
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 120)
  endif()
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${A_TIMEOUT} LABELS "${A_TIER};${A_LABELS}")
endfunction()

# kestrune_test_run(name OF test [ENVIRONMENT var=value...] [TIMEOUT s])
# One more run of the program of `test` (one made by kestrune_test in the same
# folder) under another name: its environment with the given variables added,
# its labels and, unless given, its timeout.
function(kestrune_test_run name)
  cmake_parse_arguments(A "" "OF;TIMEOUT" "ENVIRONMENT" ${ARGN})
  if(A_UNPARSED_ARGUMENTS OR NOT A_OF)
    message(FATAL_ERROR "kestrune_test_run(${name} OF test [ENVIRONMENT ...] [TIMEOUT s])")
  endif()
  get_test_property(${A_OF} ENVIRONMENT env)
  get_test_property(${A_OF} LABELS labels)
  if(NOT A_TIMEOUT)
    get_test_property(${A_OF} TIMEOUT A_TIMEOUT)
  endif()
  add_test(NAME ${name} COMMAND ${A_OF})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env};${A_ENVIRONMENT}" TIMEOUT ${A_TIMEOUT}
                                          LABELS "${labels}")
endfunction()

# Fails the configuration when a test of the current folder has no tier label
# or more than one. kestrune_test schedules it for the end of every folder it
# is used in, so tests added there with add_test are checked too.
function(kestrune_check_test_tiers)
  get_property(tests DIRECTORY PROPERTY TESTS)
  set(problems "")
  foreach(t ${tests})
    get_test_property(${t} LABELS labels)
    set(tiers "")
    foreach(l ${labels})
      if(l IN_LIST KESTRUNE_TEST_TIERS)
        list(APPEND tiers ${l})
      endif()
    endforeach()
    list(LENGTH tiers n)
    if(NOT n EQUAL 1)
      string(APPEND problems "\n  ${t}: labels '${labels}'")
    endif()
  endforeach()
  if(problems)
    message(FATAL_ERROR "every test needs exactly one tier label (${KESTRUNE_TEST_TIERS}):${problems}")
  endif()
endfunction()

# kestrune_program_link_order(target): at every start the dynamic linker looks
# each symbol the program and its libraries import (some 50,000) up in the
# program's libraries, in the order the program names them, and most of them
# are defined in the C++ runtime, Qt Core, the C library and Qt's GUI
# libraries. Naming those first, ahead of the X and engine libraries the link
# line would put there, takes about a millisecond off each start. The set of
# libraries loaded stays the same.
function(kestrune_program_link_order target)
  target_link_options(${target} PRIVATE "LINKER:--push-state,--no-as-needed" -lstdc++ "$<TARGET_LINKER_FILE:Qt6::Core>"
                      -l:libc.so.6 -l:libm.so.6 "$<TARGET_LINKER_FILE:Qt6::Gui>" "$<TARGET_LINKER_FILE:Qt6::Widgets>" "LINKER:--pop-state")
endfunction()

# kestrune_loopback_client(target PORT port|PORT_AT_START [MAIN file]): the
# normal program with every operator host on the loopback server of a test or
# benchmark that serves the operator's pages itself. With PORT the host is
# 127.0.0.1:PORT, fixed as in an operator's build. With PORT_AT_START it is a
# test build of the channel table instead, whose host is 127.0.0.1 and the
# port the test names in KESTRUNE_TEST_OPERATOR_PORT when it starts the
# program (tests/support/OperatorHostAtStart.cpp): the test's server takes a
# free port, so any number of suites run beside each other and beside other
# programs. MAIN replaces the program's entry point (a probe, a program that
# stamps its start-up phases). Only the channel table is compiled again,
# against a BuildConfig.h of its own; that object file takes precedence over
# the copy in the channel archive, so no second full build is needed.
function(kestrune_loopback_client target)
  cmake_parse_arguments(A "PORT_AT_START" "PORT;MAIN" "" ${ARGN})
  if(NOT A_PORT AND NOT A_PORT_AT_START)
    message(FATAL_ERROR "kestrune_loopback_client(${target}): PORT or PORT_AT_START is required")
  endif()
  if(NOT A_MAIN)
    set(A_MAIN ${PROJECT_SOURCE_DIR}/src/app/main.cpp)
  endif()
  if(A_PORT_AT_START)
    set(KESTRUNE_OPERATOR_HOST 127.0.0.1)
  else()
    set(KESTRUNE_OPERATOR_HOST 127.0.0.1:${A_PORT})
  endif()
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/generated-${target})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/BuildConfig.h.in ${dir}/kestrune/BuildConfig.h @ONLY)
  add_executable(${target} ${A_MAIN} ${PROJECT_SOURCE_DIR}/src/channel/ChannelTable.cpp)
  if(A_PORT_AT_START)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/OperatorHostAtStart.cpp)
    target_compile_definitions(${target} PRIVATE KESTRUNE_OPERATOR_HOST_AT_START)
  endif()
  target_include_directories(${target} BEFORE PRIVATE ${dir})
  target_link_libraries(${target} PRIVATE Kestrune::Startup Kestrune::Engine)
  kestrune_program_link_order(${target})
  kestrune_warnings(${target})
endfunction()
