#pragma once

#include <kvembed/kvembed.h>

G_BEGIN_DECLS
// Registrar name "AudioPlayerPlugin"; serves the channel "corvane/audio_player".
#define KV_AUDIO_PLAYER_REGISTRAR_NAME "AudioPlayerPlugin"
#define KV_AUDIO_PLAYER_CHANNEL "corvane/audio_player"
void audio_player_plugin_register_with_registrar(KvPluginRegistrar* registrar);
G_END_DECLS
