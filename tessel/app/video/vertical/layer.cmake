kv_layer(video_vertical ${KV_LAYER_DIR} UI vertical_feed.cc vertical_item.cc)
