kv_layer(aftersale ${KV_LAYER_DIR} UI order_aftersale.cc)
