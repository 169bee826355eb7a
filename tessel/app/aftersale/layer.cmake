kv_layer(aftersale ${KV_LAYER_DIR})
