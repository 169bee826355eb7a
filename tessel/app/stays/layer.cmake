kv_layer(stays ${KV_LAYER_DIR} UI stays_widgets.cc stays_install.cc hotel_pages.cc hotel_detail_page.cc
  stay_checkout_page.cc voucher_pages.cc stay_order_pages.cc errand_page.cc delivery_map_page.cc
  food_safety_records_page.cc)
