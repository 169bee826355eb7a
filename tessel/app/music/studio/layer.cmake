kv_layer(music_studio ${KV_LAYER_DIR})
