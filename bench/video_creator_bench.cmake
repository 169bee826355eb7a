# The creator centre's benchmark reads its uploads from the fake platform.
target_link_libraries(video_creator_bench PRIVATE fake_platform_lib kv_test_support)
set_target_properties(video_creator_bench PROPERTIES BUILD_RPATH "${KV_BUNDLE_DIR}/lib;${CMAKE_BINARY_DIR}/fake_platform")
