kv_layer(models ${KV_LAYER_DIR})
