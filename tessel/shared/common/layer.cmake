kv_layer(common ${KV_LAYER_DIR} UI share_sheet.cc)
