# kvt_add_test(NAME name SOURCES ... LIBS ...)
# One test program per module, run as one ctest entry under Wine.
function(kvt_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${T_NAME} PRIVATE kvt_testsupport GTest::gtest GTest::gmock ${T_LIBS})
  add_test(NAME ${T_NAME} COMMAND ${T_NAME} --gtest_brief=1)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "KVT_OUT_DIR=${KVT_OUT_DIR};KVT_SOURCE_DIR=${CMAKE_SOURCE_DIR};KVT_BINARY_DIR=${CMAKE_BINARY_DIR}")
  if(T_LABELS)
    set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

# kvt_fetch_debian_source(pkg OUT_VAR)
# Third-party code is never committed: it is fetched as Debian source at configure time
# into a cache shared by all build folders, and its folder is returned in OUT_VAR.
function(kvt_fetch_debian_source pkg out_var)
  execute_process(
    COMMAND ${CMAKE_SOURCE_DIR}/tools/fetch-debian-source.sh ${pkg}
    OUTPUT_VARIABLE dir OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT IS_DIRECTORY "${dir}")
    message(FATAL_ERROR "could not fetch the Debian source package ${pkg}")
  endif()
  set(${out_var} ${dir} PARENT_SCOPE)
endfunction()
