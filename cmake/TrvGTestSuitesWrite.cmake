# Run by ctest (see TrvGTestSuites.cmake): lists the suites of one GoogleTest binary and writes the
# add_test calls of one entry per suite into `out`.
set(kTrvSecondsPerCase 300)
set(kTrvSuiteTimeoutCap 3600)

function(trv_write_gtest_suites exe out prefix label workdir)
  execute_process(COMMAND "${exe}" --gtest_list_tests
                  WORKING_DIRECTORY "${workdir}"
                  TIMEOUT 120
                  OUTPUT_VARIABLE _output
                  ERROR_VARIABLE _errors
                  RESULT_VARIABLE _result)
  if(NOT _result EQUAL 0)
    # An entry that fails with the reason, rather than tests that silently vanish.
    file(WRITE "${out}" "add_test([==[${prefix}${label}_list_tests]==] [==[${exe}]==] --gtest_list_tests)\n"
                        "set_tests_properties([==[${prefix}${label}_list_tests]==] PROPERTIES LABELS [==[${label}]==] WILL_FAIL TRUE)\n")
    message(WARNING "${exe} --gtest_list_tests failed (${_result}):\n${_output}\n${_errors}")
    return()
  endif()
  string(REPLACE ";" "\\;" _output "${_output}")
  string(REPLACE "\n" ";" _lines "${_output}")
  set(_suites "")
  set(_suite "")
  foreach(_line IN LISTS _lines)
    if(_line STREQUAL "" OR _line MATCHES "^Running main\\(\\)")
      continue()
    endif()
    if(_line MATCHES "^ ")
      if(NOT _suite STREQUAL "")
        math(EXPR _count_${_suite_key} "${_count_${_suite_key}} + 1")
      endif()
    else()
      # "Suite." or "Instance/Suite.  # TypeParam = ..."
      string(REGEX REPLACE "\\.( .*)?$" "" _suite "${_line}")
      string(MAKE_C_IDENTIFIER "${_suite}" _suite_key)
      if(NOT DEFINED _count_${_suite_key})
        set(_count_${_suite_key} 0)
        list(APPEND _suites "${_suite}")
      endif()
    endif()
  endforeach()
  set(_script "")
  foreach(_suite IN LISTS _suites)
    string(MAKE_C_IDENTIFIER "${_suite}" _suite_key)
    math(EXPR _timeout "${_count_${_suite_key}} * ${kTrvSecondsPerCase}")
    if(_timeout GREATER kTrvSuiteTimeoutCap)
      set(_timeout ${kTrvSuiteTimeoutCap})
    endif()
    set(_name "${prefix}${_suite}")
    string(APPEND _script
      "add_test([==[${_name}]==] [==[${exe}]==] [==[--gtest_filter=${_suite}.*]==])\n"
      "set_tests_properties([==[${_name}]==] PROPERTIES WORKING_DIRECTORY [==[${workdir}]==] "
      "LABELS [==[${label}]==] TIMEOUT ${_timeout}")
    foreach(_p IN LISTS ARGN)
      string(APPEND _script " [==[${_p}]==]")
    endforeach()
    string(APPEND _script ")\n")
  endforeach()
  file(WRITE "${out}" "${_script}")
endfunction()
