#pragma once

#include <kvembed/kvembed.h>

G_BEGIN_DECLS
// Registrar name "WebrtcPlugin"; serves the channel "corvane/webrtc".
#define KV_WEBRTC_REGISTRAR_NAME "WebrtcPlugin"
#define KV_WEBRTC_CHANNEL "corvane/webrtc"
void webrtc_plugin_register_with_registrar(KvPluginRegistrar* registrar);
G_END_DECLS
