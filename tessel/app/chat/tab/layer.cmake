kv_layer(chat_tab ${KV_LAYER_DIR} UI chat_install.cc chat_tab.cc row_views.cc)
