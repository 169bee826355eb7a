kv_layer(feed ${KV_LAYER_DIR} UI category_page.cc feed_install.cc feed_view.cc filter_sheet.cc merchant_card.cc
  search_page.cc)
