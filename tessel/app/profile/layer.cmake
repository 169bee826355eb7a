kv_layer(profile ${KV_LAYER_DIR} UI profile_install.cc address_pages.cc identity_page.cc licenses_page.cc help_page.cc
  profile_view.cc favorites_page.cc settings_page.cc profile_tab_install.cc service_install.cc share_card.cc
  share_image_save_io.cc share_receiver.cc share_install.cc)

# The About page's fixed values: settings of the build.
set(KV_COMPANY_NAME "Corvane(杭州)网络科技有限公司" CACHE STRING "Operating company, as registered")
set(KV_SUPPORT_PHONE "400-820-5588" CACHE STRING "Support phone number")
set(KV_SUPPORT_MAIL "support@corvane.com" CACHE STRING "Support mail address")
set(KV_ICP_NUMBER "浙ICP备2024000001号" CACHE STRING "Site registration number")
set(KV_ICP_LOOKUP_URL "https://beian.miit.gov.cn/" CACHE STRING "Site registration lookup")
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/${KV_LAYER_DIR}/settings_page.cc PROPERTIES
  SKIP_UNITY_BUILD_INCLUSION ON
  COMPILE_DEFINITIONS "KV_COMPANY_NAME=\"${KV_COMPANY_NAME}\";KV_SUPPORT_PHONE=\"${KV_SUPPORT_PHONE}\";KV_SUPPORT_MAIL=\"${KV_SUPPORT_MAIL}\";KV_ICP_NUMBER=\"${KV_ICP_NUMBER}\";KV_ICP_LOOKUP_URL=\"${KV_ICP_LOOKUP_URL}\"")
# Its text helpers meet a label helper of the same name in the unity file.
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/${KV_LAYER_DIR}/share_receiver.cc PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
