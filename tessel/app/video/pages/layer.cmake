kv_layer(video_pages ${KV_LAYER_DIR} UI video_detail_page.cc video_search_page.cc zones_page.cc space_page.cc
         upload_entry.cc)
