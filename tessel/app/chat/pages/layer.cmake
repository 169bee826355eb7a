kv_layer(chat_pages ${KV_LAYER_DIR} UI media_viewer.cc shared_media_page.cc
  chat_admin.cc chat_info_page.cc chat_admin_install.cc
  pickers.cc user_profile_page.cc tags_badges_page.cc pages_install.cc
  chat_settings_state.cc chat_settings_page.cc settings_install.cc
  blocked_state.cc blocked_page.cc folders_state.cc folders_page.cc my_card_page.cc
  contacts_page.cc new_chat_page.cc forward_page.cc
  export_state.cc export_page.cc sanctions_state.cc sanctions_page.cc
  pickers_who.cc poll_page.cc scheduled_page.cc search_page.cc service_account_page.cc)
# GCC 12 crashes compiling the poll composer inside a unity batch (which batch depends on
# the files around it): it builds on its own.
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/${KV_LAYER_DIR}/poll_page.cc PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
