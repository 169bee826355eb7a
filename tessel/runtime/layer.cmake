kv_layer(runtime ${KV_LAYER_DIR} UI clipboard.cc guarded_toolkit.cc key_handlers.cc lazy_list.cc lifecycle_watch.cc navigator.cc widget_watch.cc overlay.cc theme_css.cc tween.cc)
