kv_layer(profile ${KV_LAYER_DIR} UI address_book_page.cc profile_install.cc service_install.cc share_card.cc
  share_image_save_io.cc)
