kv_layer(service ${KV_LAYER_DIR} UI evidence_photo.cc)
