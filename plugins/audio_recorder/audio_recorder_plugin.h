#pragma once

#include <kvembed/kvembed.h>

G_BEGIN_DECLS
// Registrar name "AudioRecorderPlugin"; serves the channel "corvane/audio_recorder".
#define KV_AUDIO_RECORDER_REGISTRAR_NAME "AudioRecorderPlugin"
#define KV_AUDIO_RECORDER_CHANNEL "corvane/audio_recorder"
void audio_recorder_plugin_register_with_registrar(KvPluginRegistrar* registrar);
G_END_DECLS
