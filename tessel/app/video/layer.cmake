kv_layer(video ${KV_LAYER_DIR} USES app/chat/lenient.h)
