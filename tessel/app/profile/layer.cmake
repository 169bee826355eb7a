kv_layer(profile ${KV_LAYER_DIR} UI profile_install.cc address_pages.cc identity_page.cc licenses_page.cc help_page.cc)
