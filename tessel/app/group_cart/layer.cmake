kv_layer(group_cart ${KV_LAYER_DIR} UI group_cart_page.cc group_cart_install.cc)
