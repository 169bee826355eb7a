kv_layer(chat_view ${KV_LAYER_DIR} UI avatar.cc bubble.cc conv_row.cc gestures.cc keyboard.cc media_views.cc message_row.cc
  message_text.cc plate.cc)
