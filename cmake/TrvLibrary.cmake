# One static library per source folder; every .cpp of the folder belongs to it.
# A folder with no sources yet is an interface library, so the tree configures at every step.
function(trv_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(_srcs)
    add_library(${name} STATIC ${_srcs})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# Test sources are compiled several to a translation unit: GoogleTest's and the project's headers
# are then read and instantiated once per batch, not once per file, which more than halves the
# build of the tests. A helper of one test file must therefore not share its name with a helper of
# another file of the same folder (a redefinition error names both); shared helpers go into a test
# header. -DTRV_UNITY_TESTS=OFF compiles each file on its own.
option(TRV_UNITY_TESTS "Compile test sources in batches" ON)
function(trv_test_build target)
  if(TRV_UNITY_TESTS)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  endif()
endfunction()

# One test executable per library folder; every .cpp of tests/<folder> belongs to it.
# EXTRA_PROPERTIES: further test properties of every test of the folder.
function(trv_tests folder)
  cmake_parse_arguments(ARG "" "" "DEPS;EXTRA_PROPERTIES" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp")
  if(NOT _srcs)
    return()
  endif()
  set(_exe trv_${folder}_tests)
  add_executable(${_exe} ${_srcs})
  trv_test_build(${_exe})
  target_include_directories(${_exe} PRIVATE "${PROJECT_SOURCE_DIR}/src" "${CMAKE_CURRENT_SOURCE_DIR}")
  target_link_libraries(${_exe} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${_exe} PRIVATE TRV_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data")
  trv_add_gtests(${_exe} LABEL ${folder} PROPERTIES ${ARG_EXTRA_PROPERTIES})
endfunction()

# The ctest entries of one GoogleTest binary: one per suite (see TrvGTestSuites.cmake), or with
# TRV_CTEST_PER_CASE one per test case.
option(TRV_CTEST_PER_CASE "One ctest entry per test case instead of per test suite" OFF)
include("${CMAKE_CURRENT_LIST_DIR}/TrvGTestSuites.cmake")
function(trv_add_gtests target)
  cmake_parse_arguments(ARG "" "LABEL;PREFIX" "PROPERTIES" ${ARGN})
  if(TRV_CTEST_PER_CASE)
    if(ARG_PREFIX)
      set(_prefix TEST_PREFIX "${ARG_PREFIX}")
    endif()
    gtest_discover_tests(${target} ${_prefix} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES LABELS ${ARG_LABEL} TIMEOUT 300 ${ARG_PROPERTIES})
  else()
    # Suites of one name live in both engines' binaries: the entry carries its folder.
    if(NOT ARG_PREFIX)
      set(ARG_PREFIX "${ARG_LABEL}/")
    endif()
    trv_gtest_suites(${target} LABEL ${ARG_LABEL} PREFIX "${ARG_PREFIX}" PROPERTIES ${ARG_PROPERTIES})
  endif()
endfunction()
