#pragma once

#include <kvembed/kvembed.h>

G_BEGIN_DECLS
// Registrar name "FileSelectorPlugin"; serves the channel "corvane/file_selector".
#define KV_FILE_SELECTOR_REGISTRAR_NAME "FileSelectorPlugin"
#define KV_FILE_SELECTOR_CHANNEL "corvane/file_selector"
void file_selector_plugin_register_with_registrar(KvPluginRegistrar* registrar);
G_END_DECLS
