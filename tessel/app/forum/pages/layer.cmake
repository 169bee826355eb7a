kv_layer(forum_pages ${KV_LAYER_DIR} UI people_page.cc follow_list_page.cc profile_page.cc settings_page.cc mute_words_page.cc)
