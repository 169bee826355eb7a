# Runs one group of a test program (ctest calls this through cmake -P) and passes only when
# the program exits 0 and its own summary counts at least one passed test: a filter that
# selects nothing, or a program that lists no test, fails instead of passing empty.
#
# Expects KV_PROGRAM and KV_FILTER. With KV_ATTEMPT_ROOT in the environment (scripts/run-tests
# sets it), each run of the group, a retry too, starts with empty data, cache and config
# folders of its own there: a retry must not find what the failed attempt left.
if(DEFINED ENV{KV_ATTEMPT_ROOT})
  string(MD5 attempt "${KV_PROGRAM}|${KV_FILTER}")
  set(attempt "$ENV{KV_ATTEMPT_ROOT}/${attempt}")
  file(REMOVE_RECURSE "${attempt}")
  file(MAKE_DIRECTORY "${attempt}/data" "${attempt}/cache" "${attempt}/config")
  set(ENV{XDG_DATA_HOME} "${attempt}/data")
  set(ENV{XDG_CACHE_HOME} "${attempt}/cache")
  set(ENV{XDG_CONFIG_HOME} "${attempt}/config")
endif()
execute_process(COMMAND "${KV_PROGRAM}" "--gtest_filter=${KV_FILTER}"
  OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE rc)
if(DEFINED ENV{KV_ATTEMPT_ROOT})
  file(REMOVE_RECURSE "${attempt}")
endif()
message("${out}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the group ended with ${rc}")
endif()
if(NOT out MATCHES "\\[  PASSED  \\] [1-9][0-9]* tests?\\.")
  message(FATAL_ERROR "the group ran no test: ${KV_FILTER}")
endif()
