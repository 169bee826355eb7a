kv_layer(music_player ${KV_LAYER_DIR})
