kv_layer(video_creator ${KV_LAYER_DIR} UI upload_page.cc stats_line_chart.cc creator_video_page.cc creator_center_page.cc)
