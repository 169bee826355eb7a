# The credit benchmark talks to the fake platform and opens a test window.
target_link_libraries(credit_bench PRIVATE fake_platform_lib kv_test_support)
set_target_properties(credit_bench PROPERTIES BUILD_RPATH "${KV_BUNDLE_DIR}/lib;${CMAKE_BINARY_DIR}/fake_platform")
