#include "audio_player/audio_player_plugin.h"

#include <kvembed/channel.h>

// The channel is registered now; its methods come with the GStreamer work.
void audio_player_plugin_register_with_registrar(KvPluginRegistrar* registrar) {
  auto* messenger = kv_plugin_registrar_get_messenger(registrar);
  messenger->setMethodHandler(KV_AUDIO_PLAYER_CHANNEL, [](const std::string&, const kvembed::json&, kvembed::MethodResult result) {
    result.notImplemented();
  });
}
