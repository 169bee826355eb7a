kv_layer(forum ${KV_LAYER_DIR} UI nav.cc forum_install.cc forum_placeholders.cc common.cc post_text.cc post_tile.cc
  timeline.cc home_page.cc poll_view.cc post_media.cc
  pages/post_list.cc
  pages/people_state.cc pages/people_page.cc pages/follow_list_page.cc pages/profile_page.cc pages/settings_state.cc
  pages/settings_page.cc pages/mute_words_page.cc pages/explore_page.cc pages/search_page.cc pages/tag_page.cc
  pages/bookmarks_page.cc)
