#pragma once

#include <kvembed/kvembed.h>

G_BEGIN_DECLS
// Registrar name "AudioRecorderPlugin"; serves the channel "corvane/audio_recorder".
#define KV_AUDIO_RECORDER_REGISTRAR_NAME "AudioRecorderPlugin"
#define KV_AUDIO_RECORDER_CHANNEL "corvane/audio_recorder"
void audio_recorder_plugin_register_with_registrar(KvPluginRegistrar* registrar);
G_END_DECLS

#ifdef __cplusplus
#include <memory>
#include <string>

// Recorders are named by the caller ("recorderId") and made on first use. Methods:
//   hasPermission                      true: the desktop asks no permission for the microphone
//   isEncoderSupported {encoder}       "aacLc" (AAC-LC in .m4a) or "wav" (16-bit PCM)
//   start {recorderId, path, encoder, bitRate?, sampleRate?, numChannels?, levelIntervalMs?}
//                                      answers once the microphone delivers; a missing
//                                      microphone is the error "no_device"
//   stop {recorderId}                  {path, durationMs} of the finished file, or null when idle
//   cancel {recorderId}                stops and deletes the file
//   dispose {recorderId}
// Events: {recorderId, event: "level", dbfs} every levelIntervalMs (100 by default) while recording.
namespace audio_recorder_plugin {
struct Settings {
  // A GStreamer description of the input; empty: the desktop's first microphone.
  std::string audioSource;
  // Used instead where the desktop has no microphone; empty: "no_device".
  std::string audioStandIn;
  unsigned startTimeoutMs = 5000;
  unsigned stopTimeoutMs = 5000;
};
// What the app registers with: no stand-in, or a test tone in builds made with
// KV_TEST_SOURCES (make run).
Settings registeredSettings();
// Serves the channel on `messenger` until the returned handle is dropped.
std::shared_ptr<void> attach(kvembed::Messenger& messenger, kvembed::FrameRegistry* frames, Settings settings);
}  // namespace audio_recorder_plugin
#endif
