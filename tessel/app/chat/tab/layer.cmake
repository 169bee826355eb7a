kv_layer(chat_tab ${KV_LAYER_DIR} UI chat_tab.cc chat_tab_install.cc row_views.cc)
