kv_layer(video ${KV_LAYER_DIR})
