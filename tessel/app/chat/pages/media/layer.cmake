kv_layer(chat_pages_media ${KV_LAYER_DIR} UI media_viewer.cc shared_media_page.cc)
