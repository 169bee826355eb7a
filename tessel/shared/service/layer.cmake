kv_layer(service ${KV_LAYER_DIR} UI evidence_photo.cc kitchen_cam.cc kitchen_cam_player.cc account_deletion_page.cc)
