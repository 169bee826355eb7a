kv_layer(chat_pages_notices ${KV_LAYER_DIR} UI sanctions_page.cc sanctions_state.cc service_account_page.cc)
