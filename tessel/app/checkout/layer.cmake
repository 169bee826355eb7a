kv_layer(checkout ${KV_LAYER_DIR} UI payment_service.cc checkout_page.cc checkout_install.cc)
