# The expression panel benchmark loads its sticker set from the fake platform.
target_link_libraries(expression_panel_bench PRIVATE fake_platform_lib kv_test_support)
set_target_properties(expression_panel_bench PROPERTIES BUILD_RPATH "${KV_BUNDLE_DIR}/lib;${CMAKE_BINARY_DIR}/fake_platform")
