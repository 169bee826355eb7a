# The walk opens every page of the app against the seeded fake platform, presses through the
# tests' pointer, and plays videos through the real video channel.
target_link_libraries(walk_bench PRIVATE audio_player_plugin fake_platform_lib kv_test_support PkgConfig::GST)
set_target_properties(walk_bench PROPERTIES BUILD_RPATH "${KV_BUNDLE_DIR}/lib;${CMAKE_BINARY_DIR}/fake_platform")
