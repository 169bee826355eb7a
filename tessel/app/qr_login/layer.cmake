kv_layer(qr_login ${KV_LAYER_DIR} UI qr_login_panel.cc qr_scan_page.cc qr_confirm_page.cc login_devices_page.cc
  devices_install.cc)
