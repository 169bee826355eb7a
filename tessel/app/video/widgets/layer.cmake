kv_layer(video_widgets ${KV_LAYER_DIR} UI shop_card.cc follow_button.cc share.cc report.cc triple_like_button.cc)
