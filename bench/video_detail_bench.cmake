# The detail page's benchmark reads its video and comments from the fake platform and plays
# the video through the real video channel.
target_link_libraries(video_detail_bench PRIVATE audio_player_plugin fake_platform_lib kv_test_support PkgConfig::GST)
set_target_properties(video_detail_bench PROPERTIES BUILD_RPATH "${KV_BUNDLE_DIR}/lib;${CMAKE_BINARY_DIR}/fake_platform")
