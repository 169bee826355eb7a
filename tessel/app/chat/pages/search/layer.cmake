kv_layer(chat_pages_search ${KV_LAYER_DIR} UI search_page.cc)
