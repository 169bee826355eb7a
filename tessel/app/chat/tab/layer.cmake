kv_layer(chat_tab ${KV_LAYER_DIR} UI chat_install.cc chat_tab.cc row_views.cc
  USES app/video/notify/notify_format.h app/video/notify/notify_prefs.h app/video/notify/notify_watch.h)
