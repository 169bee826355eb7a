kv_layer(service ${KV_LAYER_DIR} UI kitchen_cam.cc kitchen_cam_player.cc)
