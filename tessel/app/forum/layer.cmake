kv_layer(forum ${KV_LAYER_DIR} UI nav.cc forum_install.cc common.cc post_text.cc post_tile.cc
  timeline.cc home_page.cc poll_view.cc post_media.cc
  pages/post_list.cc pages/compose_state.cc pages/compose_page.cc pages/choice_sheet.cc pages/post_state.cc pages/post_page.cc
  pages/edits_page.cc report.cc
  pages/people_state.cc pages/people_page.cc pages/follow_list_page.cc pages/profile_page.cc pages/settings_state.cc
  pages/settings_page.cc pages/mute_words_page.cc pages/explore_page.cc pages/search_page.cc pages/tag_page.cc
  pages/bookmarks_page.cc)
