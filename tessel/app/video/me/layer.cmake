kv_layer(video_me ${KV_LAYER_DIR} UI video_me_page.cc me_pages.cc me_rows.cc history_pages.cc follow_settings_pages.cc favorites_page.cc)
