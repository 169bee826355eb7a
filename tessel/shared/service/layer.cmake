kv_layer(service ${KV_LAYER_DIR} UI announcement_banner.cc chat_page.cc credit.cc evidence_photo.cc
  kitchen_cam.cc kitchen_cam_player.cc account_deletion_page.cc support_page.cc)
