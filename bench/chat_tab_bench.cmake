# The chat tab benchmark answers the tab's loads with the fake platform.
target_link_libraries(chat_tab_bench PRIVATE fake_platform_lib kv_test_support)
set_target_properties(chat_tab_bench PROPERTIES BUILD_RPATH "${KV_BUNDLE_DIR}/lib;${CMAKE_BINARY_DIR}/fake_platform")
