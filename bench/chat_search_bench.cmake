# The search and notices benchmarks signs in on the fake platform and opens a window.
target_link_libraries(chat_search_bench PRIVATE fake_platform_lib kv_test_support)
set_target_properties(chat_search_bench PROPERTIES BUILD_RPATH "${KV_BUNDLE_DIR}/lib;${CMAKE_BINARY_DIR}/fake_platform")
