kv_layer(app_start ${KV_LAYER_DIR} UI places_install.cc)
