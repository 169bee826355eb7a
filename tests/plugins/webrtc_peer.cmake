# The plugin peer on test sources, free of GTest: the peers of the plugin and calls
# tests stand on it, and the fake-platform program seats one behind its echo user.
# Included where the fake platform is built, so `make run` builds it without the tests.
add_library(webrtc_peer STATIC ${CMAKE_CURRENT_LIST_DIR}/webrtc_peer.cc ${CMAKE_CURRENT_LIST_DIR}/call_peer.cc)
target_include_directories(webrtc_peer PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(webrtc_peer PUBLIC webrtc_plugin PkgConfig::GST)
