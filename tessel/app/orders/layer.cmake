kv_layer(orders ${KV_LAYER_DIR})
