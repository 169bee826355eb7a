kv_layer(order_feedback ${KV_LAYER_DIR} UI feedback_ui.cc food_safety_view.cc review_view.cc)
