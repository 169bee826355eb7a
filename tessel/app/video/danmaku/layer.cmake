kv_layer(video_danmaku ${KV_LAYER_DIR})
