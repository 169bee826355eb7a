kv_layer(apk_installer ${KV_LAYER_DIR})
