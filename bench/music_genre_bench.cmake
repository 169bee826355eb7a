# The genre benchmark pages its tracks from the fake platform.
target_link_libraries(music_genre_bench PRIVATE fake_platform_lib kv_test_support)
set_target_properties(music_genre_bench PROPERTIES BUILD_RPATH "${KV_BUNDLE_DIR}/lib;${CMAKE_BINARY_DIR}/fake_platform")
