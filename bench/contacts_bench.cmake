# The contacts benchmark reads its contacts and chats from the fake platform.
target_link_libraries(contacts_bench PRIVATE fake_platform_lib kv_test_support)
set_target_properties(contacts_bench PROPERTIES BUILD_RPATH "${KV_BUNDLE_DIR}/lib;${CMAKE_BINARY_DIR}/fake_platform")
