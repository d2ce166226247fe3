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

# kestrune_library(name SOURCES ... LIBS ...)
function(kestrune_library name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/generated)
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

# kestrune_loopback_client(target PORT port): the normal program with every
# operator host on 127.0.0.1:PORT, for tests and benchmarks that serve the
# operator's pages themselves. Only the channel table is compiled again,
# against a BuildConfig.h of its own; that object file takes precedence over
# the copy in the app archive, so no second full build is needed.
function(kestrune_loopback_client target)
  cmake_parse_arguments(A "" "PORT" "" ${ARGN})
  set(KESTRUNE_OPERATOR_HOST 127.0.0.1:${A_PORT})
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/generated-${target})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/BuildConfig.h.in ${dir}/kestrune/BuildConfig.h @ONLY)
  add_executable(${target} ${PROJECT_SOURCE_DIR}/src/app/main.cpp ${PROJECT_SOURCE_DIR}/src/app/ChannelTable.cpp)
  target_include_directories(${target} BEFORE PRIVATE ${dir})
  target_link_libraries(${target} PRIVATE startup engine)
  kestrune_warnings(${target})
endfunction()
