kv_layer(chat_actions ${KV_LAYER_DIR} UI links.cc message_sheets.cc)
