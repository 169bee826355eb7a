kv_layer(maps ${KV_LAYER_DIR} UI city_picker.cc delivery_map.cc map_picker.cc nav_launcher.cc place_search_field.cc)
