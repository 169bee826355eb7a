# The profile benchmark reads the address book from the fake platform.
target_link_libraries(address_book_bench PRIVATE fake_platform_lib kv_test_support)
set_target_properties(address_book_bench PROPERTIES BUILD_RPATH "${KV_BUNDLE_DIR}/lib;${CMAKE_BINARY_DIR}/fake_platform")
