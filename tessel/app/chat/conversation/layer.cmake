kv_layer(chat_conversation ${KV_LAYER_DIR} UI chat_page.cc conversation_page.cc conversation_parts.cc
  conversation_actions.cc)
