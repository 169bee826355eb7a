kv_layer(video ${KV_LAYER_DIR} UI nav.cc video_install.cc video_placeholders.cc video_cards.cc)
