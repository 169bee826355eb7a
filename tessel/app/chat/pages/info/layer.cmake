kv_layer(chat_pages_info ${KV_LAYER_DIR} UI chat_info_page.cc)
