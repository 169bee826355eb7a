kv_layer(miniapp ${KV_LAYER_DIR} UI data_page.cc mini_apps_panel.cc miniapp_container.cc miniapp_icon.cc
  miniapp_install.cc miniapp_link_page.cc miniapp_pages.cc)
