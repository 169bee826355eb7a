kv_layer(video_comments ${KV_LAYER_DIR} UI comments_view.cc comment_tile.cc)
