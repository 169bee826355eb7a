kv_layer(app_start ${KV_LAYER_DIR} UI appeal_prompt.cc)
