# Runs at ctest time (a directory's TEST_INCLUDE_FILES): lists a test program's tests and
# adds one ctest test per group of at most KV_GROUP_SIZE tests of one suite. Each group
# runs in one process: a test process costs seconds to start and check for leaks under
# the sanitizers, while tests of one suite share their fixture's set-up anyway.
#
# Expects KV_PROGRAM, KV_LABEL, KV_TIMEOUT, KV_GROUP_SIZE and KV_CMAKE (the cmake that runs
# each group through run_group.cmake, which also fails a group that ran no test).
if(NOT EXISTS "${KV_PROGRAM}")
  add_test(${KV_LABEL}_NOT_BUILT ${KV_PROGRAM})
  return()
endif()
execute_process(COMMAND "${KV_PROGRAM}" --gtest_list_tests
  OUTPUT_VARIABLE listing ERROR_VARIABLE listing_err RESULT_VARIABLE rc TIMEOUT 60)
if(NOT rc EQUAL 0)
  message(WARNING "${KV_PROGRAM} --gtest_list_tests failed (${rc}): ${listing_err}")
  add_test(${KV_LABEL}_LISTING_FAILED ${KV_PROGRAM} --gtest_list_tests)
  return()
endif()

string(REPLACE "\n" ";" lines "${listing}")
set(suite "")
set(group "")
set(count 0)
set(index 0)
set(groups 0)
macro(kv_flush_group)
  if(count GREATER 0)
    # Named after the program too: two programs may have suites of one name.
    if(index EQUAL 0)
      set(test_name "${KV_LABEL}:${suite}")
    else()
      set(test_name "${KV_LABEL}:${suite} #${index}")
    endif()
    string(REPLACE ";" ":" filter "${group}")
    add_test("${test_name}" "${KV_CMAKE}" "-DKV_PROGRAM=${KV_PROGRAM}" "-DKV_FILTER=${filter}"
      -P "${CMAKE_CURRENT_LIST_DIR}/run_group.cmake")
    set_tests_properties("${test_name}" PROPERTIES LABELS "${KV_LABEL}" TIMEOUT "${KV_TIMEOUT}")
    math(EXPR index "${index} + 1")
    math(EXPR groups "${groups} + 1")
    set(group "")
    set(count 0)
  endif()
endmacro()
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.[ ]*(#.*)?$")
    kv_flush_group()
    set(suite "${CMAKE_MATCH_1}")
    set(index 0)
  elseif(line MATCHES "^  ([^ ]+)")
    # Kept before the next MATCHES, which clears CMAKE_MATCH_1 when it fails.
    set(test "${CMAKE_MATCH_1}")
    if(test MATCHES "^DISABLED_" OR suite MATCHES "^DISABLED_")
      continue()
    endif()
    list(APPEND group "${suite}.${test}")
    math(EXPR count "${count} + 1")
    if(count EQUAL KV_GROUP_SIZE)
      kv_flush_group()
    endif()
  endif()
endforeach()
kv_flush_group()
# A program that lists no test fails the run rather than passing with nothing run.
if(groups EQUAL 0)
  add_test(${KV_LABEL}_LISTS_NO_TEST "${KV_CMAKE}" -E false)
endif()
