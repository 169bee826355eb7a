# The chat media benchmark serves its file from the fake platform.
target_link_libraries(chat_media_bench PRIVATE fake_platform_lib kv_test_support)
set_target_properties(chat_media_bench PROPERTIES BUILD_RPATH "${KV_BUNDLE_DIR}/lib;${CMAKE_BINARY_DIR}/fake_platform")
