kv_layer(map_view_types ${KV_LAYER_DIR})
