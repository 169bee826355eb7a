kv_layer(video_notify ${KV_LAYER_DIR} UI notifications_page.cc)
