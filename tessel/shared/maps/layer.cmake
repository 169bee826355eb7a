kv_layer(maps ${KV_LAYER_DIR})
