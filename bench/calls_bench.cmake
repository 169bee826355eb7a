# The calls benchmark runs two app clients over the fake platform with both plugins.
target_link_libraries(calls_bench PRIVATE webrtc_plugin audio_player_plugin fake_platform_lib)
target_include_directories(calls_bench PRIVATE ${CMAKE_SOURCE_DIR}/plugins)
set_target_properties(calls_bench PROPERTIES BUILD_RPATH "${KV_BUNDLE_DIR}/lib;${CMAKE_BINARY_DIR}/fake_platform")
