kv_layer(music_pages ${KV_LAYER_DIR} UI page_frame.cc chart_pages.cc genre_search_pages.cc release_artist_pages.cc my_music.cc playlist_pages.cc comments_page.cc)
