# The conversation benchmark reads the fake platform's chat fixtures.
target_link_libraries(conversation_bench PRIVATE fake_platform_lib kv_test_support)
set_target_properties(conversation_bench PROPERTIES BUILD_RPATH "${KV_BUNDLE_DIR}/lib;${CMAKE_BINARY_DIR}/fake_platform")
