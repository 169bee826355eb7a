kv_layer(shop ${KV_LAYER_DIR} UI dish_detail_page.cc menu_page.cc reviews_page.cc
  shop_info_tab.cc shop_ui.cc shop_install.cc)
