kv_layer(app ${KV_LAYER_DIR} UI app_context.cc entry.cc home_compose.cc home_page.cc placeholder_page.cc placeholders.cc root_app.cc
  session_login.cc)
