# The AI bots benchmark runs against the fake platform and its loopback model server.
target_link_libraries(ai_bots_bench PRIVATE fake_platform_lib kv_test_support)
set_target_properties(ai_bots_bench PROPERTIES BUILD_RPATH "${KV_BUNDLE_DIR}/lib;${CMAKE_BINARY_DIR}/fake_platform")
