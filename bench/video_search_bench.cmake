# The search benchmark reads its results from the fake platform.
target_link_libraries(video_search_bench PRIVATE fake_platform_lib kv_test_support)
set_target_properties(video_search_bench PROPERTIES BUILD_RPATH "${KV_BUNDLE_DIR}/lib;${CMAKE_BINARY_DIR}/fake_platform")
