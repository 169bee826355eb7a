kv_layer(chat_pages_pickers ${KV_LAYER_DIR} UI forward_page.cc pickers.cc pickers_who.cc poll_page.cc scheduled_page.cc)
# GCC 12 crashes compiling the poll composer inside a unity batch (which batch depends on
# the files around it): it builds on its own.
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/${KV_LAYER_DIR}/poll_page.cc PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
