#pragma once

#include <kvembed/kvembed.h>

G_BEGIN_DECLS
// Registrar name "UrlLauncherPlugin"; serves the channel "corvane/url_launcher".
#define KV_URL_LAUNCHER_REGISTRAR_NAME "UrlLauncherPlugin"
#define KV_URL_LAUNCHER_CHANNEL "corvane/url_launcher"
void url_launcher_plugin_register_with_registrar(KvPluginRegistrar* registrar);
G_END_DECLS
