# The checkout benchmark submits orders to the fake platform in a window.
target_link_libraries(checkout_bench PRIVATE fake_platform_lib kv_test_support)
set_target_properties(checkout_bench PROPERTIES BUILD_RPATH "${KV_BUNDLE_DIR}/lib;${CMAKE_BINARY_DIR}/fake_platform")
