# The music benchmark plays the fake platform's tones through the real audio plugin.
target_link_libraries(music_bench PRIVATE audio_player_plugin fake_platform_lib kv_test_support PkgConfig::GST)
set_target_properties(music_bench PROPERTIES BUILD_RPATH "${KV_BUNDLE_DIR}/lib;${CMAKE_BINARY_DIR}/fake_platform")
