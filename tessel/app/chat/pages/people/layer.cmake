kv_layer(chat_pages_people ${KV_LAYER_DIR} UI contacts_page.cc my_card_page.cc new_chat_page.cc user_profile_page.cc)
