kv_layer(music ${KV_LAYER_DIR} UI nav.cc music_install.cc cards.cc mini_bar.cc queue_sheet.cc music_home.cc
  common.cc add_to_playlist.cc player_page.cc)
