kv_layer(app ${KV_LAYER_DIR} UI app_context.cc entry.cc)
