kv_layer(music ${KV_LAYER_DIR} UI music_install.cc USES app/video/models.h)
