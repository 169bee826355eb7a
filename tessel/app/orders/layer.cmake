kv_layer(orders ${KV_LAYER_DIR} UI active_orders_bar.cc channel_strip.cc order_detail_page.cc orders_install.cc orders_page.cc
  order_aftersale.cc feedback_ui.cc food_safety_view.cc review_view.cc order_ui.cc)
