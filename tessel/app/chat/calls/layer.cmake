kv_layer(chat_calls ${KV_LAYER_DIR} UI video_surface.cc)
