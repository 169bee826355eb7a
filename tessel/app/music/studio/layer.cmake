kv_layer(music_studio ${KV_LAYER_DIR} UI studio_page.cc artist_forms.cc release_edit_page.cc track_edit_page.cc)
