# The upload page's benchmark reads its draft from the fake platform.
target_link_libraries(video_upload_page_bench PRIVATE fake_platform_lib kv_test_support)
set_target_properties(video_upload_page_bench PROPERTIES BUILD_RPATH "${KV_BUNDLE_DIR}/lib;${CMAKE_BINARY_DIR}/fake_platform")
