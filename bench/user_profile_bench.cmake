# The profile benchmark loads its users from the fake platform.
target_link_libraries(user_profile_bench PRIVATE fake_platform_lib kv_test_support)
set_target_properties(user_profile_bench PROPERTIES BUILD_RPATH "${KV_BUNDLE_DIR}/lib;${CMAKE_BINARY_DIR}/fake_platform")
