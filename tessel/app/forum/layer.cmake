kv_layer(forum ${KV_LAYER_DIR} UI nav.cc forum_install.cc forum_placeholders.cc common.cc post_text.cc post_tile.cc
  timeline.cc home_page.cc poll_view.cc post_media.cc
  pages/post_list.cc pages/compose_state.cc pages/compose_page.cc pages/choice_sheet.cc pages/post_state.cc pages/post_page.cc
  pages/edits_page.cc report.cc)
