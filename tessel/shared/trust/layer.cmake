kv_layer(trust_shared ${KV_LAYER_DIR})
