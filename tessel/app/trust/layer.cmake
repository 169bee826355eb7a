kv_layer(trust ${KV_LAYER_DIR} UI money_flow_page.cc transparency_page.cc transparency_sections.cc trust_page.cc
  trust_widgets.cc trust_install.cc)
