# Runs one group of a test program (ctest calls this through cmake -P) and passes only when
# the program exits 0 and its own summary counts at least one passed test: a filter that
# selects nothing, or a program that lists no test, fails instead of passing empty.
#
# Expects KV_PROGRAM and KV_FILTER.
execute_process(COMMAND "${KV_PROGRAM}" "--gtest_filter=${KV_FILTER}"
  OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE rc)
message("${out}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the group ended with ${rc}")
endif()
if(NOT out MATCHES "\\[  PASSED  \\] [1-9][0-9]* tests?\\.")
  message(FATAL_ERROR "the group ran no test: ${KV_FILTER}")
endif()
