kv_layer(map_view ${KV_LAYER_DIR} UI tencent_map_widget.cc)
