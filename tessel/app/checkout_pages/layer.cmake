kv_layer(checkout_pages ${KV_LAYER_DIR} UI append_order_page.cc coupons_page.cc five_percent.cc
  checkout_pages_install.cc)
