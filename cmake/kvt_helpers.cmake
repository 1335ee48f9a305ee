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
  get_property(locks GLOBAL PROPERTY KVT_LOCKS_${T_NAME})
  if(locks)
    set_property(TEST ${T_NAME} APPEND PROPERTY RESOURCE_LOCK ${locks})
  endif()
  set_property(GLOBAL APPEND PROPERTY KVT_ADDED_TESTS ${T_NAME})
endfunction()

# kvt_lock_tests(lock test...)
# The tests take turns on a resource they share (ctest RESOURCE_LOCK). Called before the test folders are
# added: a test's properties can only be set in the folder that adds it, so kvt_add_test applies the lock.
# kvt_check_test_locks() after the folders fails the configuration for a name that is no test, so that a
# renamed program does not silently run unlocked.
function(kvt_lock_tests lock)
  foreach(test ${ARGN})
    set_property(GLOBAL APPEND PROPERTY KVT_LOCKS_${test} ${lock})
    set_property(GLOBAL APPEND PROPERTY KVT_LOCKED_TESTS ${test})
  endforeach()
endfunction()

function(kvt_check_test_locks)
  get_property(locked GLOBAL PROPERTY KVT_LOCKED_TESTS)
  get_property(added GLOBAL PROPERTY KVT_ADDED_TESTS)
  foreach(test ${locked})
    if(NOT test IN_LIST added)
      message(FATAL_ERROR "kvt_lock_tests: no test program named ${test}")
    endif()
  endforeach()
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

# kvt_check_imports(target LEVEL [LINK_MAP])
# A shipped 32-bit binary may import only what the oldest Windows it loads on exports: after each link
# its import table is checked against the allow-lists in tools/imports/ (LEVEL win95-nt4 for the engine
# and the archive library, win2000 for the plug-in libraries). The x86_64 test build is not checked.
# A binary linked with delay-import libraries names its link map: the functions it takes from them are
# checked too.
function(kvt_check_imports target level)
  if(NOT KVT_ARCH STREQUAL "i686")
    return()
  endif()
  find_program(KVT_PYTHON3 python3 REQUIRED)
  set(lists ${CMAKE_SOURCE_DIR}/tools/imports/win95-nt4.txt ${CMAKE_SOURCE_DIR}/tools/imports/own.txt)
  if(level STREQUAL "win2000")
    list(APPEND lists ${CMAKE_SOURCE_DIR}/tools/imports/win2000.txt)
  elseif(NOT level STREQUAL "win95-nt4")
    message(FATAL_ERROR "unknown import level ${level}")
  endif()
  set(list_args)
  foreach(list_file ${lists})
    list(APPEND list_args --list ${list_file})
  endforeach()
  if(ARGC GREATER 2)
    list(APPEND list_args --delay-map ${ARGV2})
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${KVT_PYTHON3} ${CMAKE_SOURCE_DIR}/tools/check_imports.py --objdump ${KVT_TRIPLET}-objdump
            ${list_args} $<TARGET_FILE:${target}>
    COMMENT "Checking the imports of ${target} against ${level}"
    VERBATIM)
endfunction()
