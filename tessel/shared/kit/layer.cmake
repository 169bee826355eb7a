kv_layer(kit ${KV_LAYER_DIR} UI brand_art.cc chat_avatar.cc entry_tile.cc gestures.cc icon_grid.cc kit_bits.cc
  date_time_dialog.cc kv_controls.cc kv_parts.cc kv_pull_refresh.cc kv_style.cc kv_widgets.cc message_text.cc motion.cc
  page_context.cc kv_field.cc kv_text_area.cc page_kit.cc photo_dialog.cc responsive.cc ui_bits.cc keyed_parts.cc
  video_surface.cc wrap_box.cc zoom_view.cc kv_reorder_list.cc)
