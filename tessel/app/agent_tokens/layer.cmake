kv_layer(agent_tokens ${KV_LAYER_DIR} UI agent_tokens_page.cc agent_tokens_install.cc)

# Where the MCP server's guide lives: settings of the build.
set(KV_AGENT_REPO_NAME "corvane/corvane-agent" CACHE STRING "Public repository of the MCP server (owner/name)")
set(KV_AGENT_GUIDE_URL "https://github.com/${KV_AGENT_REPO_NAME}/blob/main/mcp-server/README.md" CACHE STRING
  "The MCP server's guide")
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/${KV_LAYER_DIR}/agent_tokens.cc PROPERTIES
  SKIP_UNITY_BUILD_INCLUSION ON
  COMPILE_DEFINITIONS "KV_AGENT_REPO_NAME=\"${KV_AGENT_REPO_NAME}\";KV_AGENT_GUIDE_URL=\"${KV_AGENT_GUIDE_URL}\"")
