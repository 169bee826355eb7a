kv_layer(chat_pages_admin ${KV_LAYER_DIR} UI chat_admin.cc chat_admin_install.cc)
