kv_layer(video_playback ${KV_LAYER_DIR})
