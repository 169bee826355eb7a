# The group cart benchmark reads its cart from the fake platform.
target_link_libraries(group_cart_bench PRIVATE fake_platform_lib kv_test_support)
set_target_properties(group_cart_bench PROPERTIES BUILD_RPATH "${KV_BUNDLE_DIR}/lib;${CMAKE_BINARY_DIR}/fake_platform")
