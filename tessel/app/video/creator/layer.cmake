kv_layer(video_creator ${KV_LAYER_DIR} UI upload_page.cc USES app/chat/store.h)
