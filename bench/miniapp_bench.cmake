# The mini-app benchmark reads its data from the fake platform.
target_link_libraries(miniapp_bench PRIVATE fake_platform_lib kv_test_support)
set_target_properties(miniapp_bench PROPERTIES BUILD_RPATH "${KV_BUNDLE_DIR}/lib;${CMAKE_BINARY_DIR}/fake_platform")
