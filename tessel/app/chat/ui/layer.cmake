kv_layer(chat_view ${KV_LAYER_DIR} UI bubble.cc tags_badges.cc conv_row.cc emoji_panel.cc keyboard.cc media_save.cc media_views.cc message_row.cc
  composer_view.cc entity_text_view.cc plate.cc stickers_pages.cc stickers_view.cc text_view.cc voice_view.cc)
