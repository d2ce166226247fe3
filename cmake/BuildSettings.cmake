# Operator build settings. They are compiled in as constants; the program reads
# nothing of this at run time.
set(KESTRUNE_CHANNEL 5 CACHE STRING "Channel (operator) this build serves: 0 test, 1-16 operators")
set(KESTRUNE_OPERATOR_HOST "" CACHE STRING
    "When set (host[:port]), replaces every operator host of the channel table; scheme, path and query are kept")
set(KESTRUNE_CH1_SOURCE_WORD "KS" CACHE STRING "Channel 1 customer-service source word (two capital letters)")
set(KESTRUNE_CH6_CHAT_ID "3f9a0c52e17b4d68a0b2c9e4f1d7a635" CACHE STRING
    "Channel 6 customer-service chat identifier (32 lower-case hex digits)")
set(KESTRUNE_CH8_ACCOUNT_WORD "kestra" CACHE STRING "Channel 8 customer-service account word (six lower-case letters)")
set(KESTRUNE_CH15_APPKEY "5c0e9b3f71d24a86e2f9b0c4d7a1e358" CACHE STRING
    "Channel 15 payment application key (32 lower-case hex digits)")

if(NOT KESTRUNE_CH1_SOURCE_WORD MATCHES "^[A-Z][A-Z]$")
  message(FATAL_ERROR "KESTRUNE_CH1_SOURCE_WORD must be two capital letters")
endif()
if(NOT KESTRUNE_CH8_ACCOUNT_WORD MATCHES "^[a-z][a-z][a-z][a-z][a-z][a-z]$")
  message(FATAL_ERROR "KESTRUNE_CH8_ACCOUNT_WORD must be six lower-case letters")
endif()
foreach(hexvar KESTRUNE_CH6_CHAT_ID KESTRUNE_CH15_APPKEY)
  string(LENGTH "${${hexvar}}" len)
  if(NOT len EQUAL 32 OR NOT "${${hexvar}}" MATCHES "^[0-9a-f]+$")
    message(FATAL_ERROR "${hexvar} must be 32 lower-case hexadecimal digits")
  endif()
endforeach()
if(NOT KESTRUNE_CHANNEL MATCHES "^-?[0-9]+$")
  message(FATAL_ERROR "KESTRUNE_CHANNEL must be an integer")
endif()
if(NOT KESTRUNE_OPERATOR_HOST STREQUAL "" AND NOT KESTRUNE_OPERATOR_HOST MATCHES "^[A-Za-z0-9.-]+(:[0-9]+)?$")
  message(FATAL_ERROR "KESTRUNE_OPERATOR_HOST must be host or host:port")
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/BuildConfig.h.in ${PROJECT_BINARY_DIR}/generated/kestrune/BuildConfig.h @ONLY)
