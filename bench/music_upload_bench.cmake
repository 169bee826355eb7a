# The studio upload queue benchmark talks to the fake platform.
target_link_libraries(music_upload_bench PRIVATE fake_platform_lib kv_test_support)
set_target_properties(music_upload_bench PROPERTIES BUILD_RPATH "${KV_BUNDLE_DIR}/lib;${CMAKE_BINARY_DIR}/fake_platform")
