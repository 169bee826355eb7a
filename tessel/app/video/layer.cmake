kv_layer(video ${KV_LAYER_DIR} UI nav.cc video_install.cc video_cards.cc video_feed.cc video_tab.cc)
