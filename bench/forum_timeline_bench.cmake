# The forum timeline benchmark takes its pictures from the fake platform into the image cache.
target_link_libraries(forum_timeline_bench PRIVATE fake_platform_lib kv_test_support)
set_target_properties(forum_timeline_bench PROPERTIES BUILD_RPATH "${KV_BUNDLE_DIR}/lib;${CMAKE_BINARY_DIR}/fake_platform")
