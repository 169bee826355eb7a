# The video benchmark plays the fake platform's media through the real video channel.
target_link_libraries(video_player_bench PRIVATE audio_player_plugin fake_platform_lib kv_test_support PkgConfig::GST)
set_target_properties(video_player_bench PROPERTIES BUILD_RPATH "${KV_BUNDLE_DIR}/lib;${CMAKE_BINARY_DIR}/fake_platform")
