kv_layer(ai ${KV_LAYER_DIR} UI my_ai_bots_page.cc ai_install.cc)
