# One ctest entry per GoogleTest suite instead of one per test case: every case of a suite runs in
# one process, so a sanitized binary starts once per suite, not once per case. ctest reads the
# binary's suite list when it runs (after every rebuild of the binary), as gtest_discover_tests does
# in its PRE_TEST mode. `ctest -R Suite` selects a suite; the binary's --gtest_filter selects a case
# (or configure with -DTRV_CTEST_PER_CASE=ON for one entry per case).
#
#   trv_gtest_suites(<target> LABEL <label> [PREFIX <prefix>] [PROPERTIES <name> <value> ...])
#
# Each entry is named <prefix><Suite>, carries the label and the properties, and may run for
# kTrvSecondsPerCase seconds per case of its suite (at most kTrvSuiteTimeoutCap).
set(_TRV_SUITES_WRITER "${CMAKE_CURRENT_LIST_DIR}/TrvGTestSuitesWrite.cmake")

function(trv_gtest_suites target)
  cmake_parse_arguments(ARG "" "LABEL;PREFIX" "PROPERTIES" ${ARGN})
  set(_base "${CMAKE_CURRENT_BINARY_DIR}/${target}")
  set(_list "${_base}_suites_list.cmake")
  # The properties go into the generated file as cmake code, one bracket argument each.
  set(_props "")
  foreach(_p IN LISTS ARG_PROPERTIES)
    string(APPEND _props " [==[${_p}]==]")
  endforeach()
  file(GENERATE OUTPUT "${_base}_suites.cmake" CONTENT
"if(NOT EXISTS [==[${_list}]==] OR [==[$<TARGET_FILE:${target}>]==] IS_NEWER_THAN [==[${_list}]==])
  include([==[${_TRV_SUITES_WRITER}]==])
  trv_write_gtest_suites([==[$<TARGET_FILE:${target}>]==] [==[${_list}]==] [==[${ARG_PREFIX}]==]
                         [==[${ARG_LABEL}]==] [==[${CMAKE_CURRENT_BINARY_DIR}]==]${_props})
endif()
include([==[${_list}]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_base}_suites.cmake")
endfunction()
