kv_layer(music_studio ${KV_LAYER_DIR} UI release_edit_page.cc track_edit_page.cc)
