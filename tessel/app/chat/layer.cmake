kv_layer(chat ${KV_LAYER_DIR})
