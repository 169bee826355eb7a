kv_layer(map_view_core ${KV_LAYER_DIR})
