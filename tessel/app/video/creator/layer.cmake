kv_layer(video_creator ${KV_LAYER_DIR})
