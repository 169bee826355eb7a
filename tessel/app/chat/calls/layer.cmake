kv_layer(chat_calls ${KV_LAYER_DIR} UI call_page.cc calls_page.cc calls_install.cc)
