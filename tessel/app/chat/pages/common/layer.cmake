kv_layer(chat_pages_common ${KV_LAYER_DIR} UI pages_install.cc)
