kv_layer(start ${KV_LAYER_DIR} UI channel_grid.cc permission_dialog.cc start_dialog.cc update_dialog.cc)
