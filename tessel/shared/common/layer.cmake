kv_layer(common ${KV_LAYER_DIR} UI common.cc paged_list_view.cc share_sheet.cc)
