# The inbox's benchmark reads its notices from the fake platform.
target_link_libraries(video_notify_bench PRIVATE fake_platform_lib kv_test_support)
set_target_properties(video_notify_bench PROPERTIES BUILD_RPATH "${KV_BUNDLE_DIR}/lib;${CMAKE_BINARY_DIR}/fake_platform")
