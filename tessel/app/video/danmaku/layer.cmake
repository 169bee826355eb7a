kv_layer(video_danmaku ${KV_LAYER_DIR} UI danmaku_layer.cc sheets.cc)
