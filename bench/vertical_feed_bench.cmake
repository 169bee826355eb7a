# The vertical feed's benchmark pages the fake platform's portrait media through the real
# video channel.
target_link_libraries(vertical_feed_bench PRIVATE audio_player_plugin fake_platform_lib kv_test_support PkgConfig::GST)
set_target_properties(vertical_feed_bench PROPERTIES BUILD_RPATH "${KV_BUNDLE_DIR}/lib;${CMAKE_BINARY_DIR}/fake_platform")
