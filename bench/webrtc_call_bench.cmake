# The call bench drives the WebRTC plugin directly, with test sources and sinks.
target_link_libraries(${name} PRIVATE webrtc_plugin)
