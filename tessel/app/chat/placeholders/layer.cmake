kv_layer(chat_placeholders ${KV_LAYER_DIR} UI chat_pages.cc video_nav.cc mini_app.cc)
