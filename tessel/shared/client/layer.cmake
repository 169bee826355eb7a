kv_layer(client ${KV_LAYER_DIR})
