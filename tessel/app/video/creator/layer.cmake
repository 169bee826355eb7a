kv_layer(video_creator ${KV_LAYER_DIR} USES app/chat/store.h)
