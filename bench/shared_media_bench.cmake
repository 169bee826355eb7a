# The shared-media benchmark serves its photos from the fake platform.
target_link_libraries(shared_media_bench PRIVATE fake_platform_lib kv_test_support)
set_target_properties(shared_media_bench PROPERTIES BUILD_RPATH "${KV_BUNDLE_DIR}/lib;${CMAKE_BINARY_DIR}/fake_platform")
