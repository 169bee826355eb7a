kv_layer(video_notify ${KV_LAYER_DIR} UI notifications_page.cc
  USES app/chat/store.h app/chat/api.h app/chat/ui/format.h)
