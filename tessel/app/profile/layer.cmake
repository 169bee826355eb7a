kv_layer(profile ${KV_LAYER_DIR} UI address_book_page.cc profile_install.cc)
