kv_layer(chat_view ${KV_LAYER_DIR} UI bubble.cc conv_row.cc keyboard.cc media_views.cc message_row.cc plate.cc
  text_view.cc)
