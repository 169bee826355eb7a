kv_layer(qr_login ${KV_LAYER_DIR} UI qr_login_panel.cc)
