# The witness benchmark verifies a generated ledger served by the fake platform.
target_link_libraries(witness_bench PRIVATE fake_platform_lib kv_test_support)
set_target_properties(witness_bench PROPERTIES BUILD_RPATH "${KV_BUNDLE_DIR}/lib;${CMAKE_BINARY_DIR}/fake_platform")
