kv_layer(miniapp ${KV_LAYER_DIR})
