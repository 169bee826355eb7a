kv_layer(video_playback ${KV_LAYER_DIR} UI controls.cc kv_video_view.cc player_bars.cc)
