kv_layer(start ${KV_LAYER_DIR} UI appeal_prompt.cc channel_grid.cc permission_dialog.cc start_dialog.cc update_dialog.cc
  legal.cc login_page.cc privacy_gate.cc splash_gate.cc start_page.cc)
