kv_layer(music ${KV_LAYER_DIR} USES app/video/models.h)
