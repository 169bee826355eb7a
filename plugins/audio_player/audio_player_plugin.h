#pragma once

#include <kvembed/kvembed.h>

G_BEGIN_DECLS
// Registrar name "AudioPlayerPlugin"; serves the channel "corvane/audio_player", and
// "corvane/video_player" (video_player_channel.h) from the same library.
#define KV_AUDIO_PLAYER_REGISTRAR_NAME "AudioPlayerPlugin"
#define KV_AUDIO_PLAYER_CHANNEL "corvane/audio_player"
void audio_player_plugin_register_with_registrar(KvPluginRegistrar* registrar);
G_END_DECLS

#ifdef __cplusplus
#include <memory>
#include <string>

// Players are named by the caller ("playerId") and made on first use. Methods:
//   play {playerId, url}               an http(s)/file URL or an absolute path; answers once
//                                      the source is open and playing, or with an error
//   playBytes {playerId, bytes, mimeType}  base64 bytes held in memory (e.g. "audio/wav")
//   pause, resume, stop {playerId}     stop keeps the source: resume plays it from the start
//   seek {playerId, positionMs}        setRate {playerId, rate}   setLoop {playerId, loop}
//   dispose {playerId}
// Events: {playerId, event: "position", positionMs} while playing, {.., "duration", durationMs},
// {.., "complete"} once per play-through, {.., "error", message} after playback began.
namespace audio_player_plugin {
struct Settings {
  // A GStreamer description of the output; empty: the desktop's default output.
  std::string audioSink;
  unsigned positionIntervalMs = 200;
};
// Serves the channel on `messenger` until the returned handle is dropped.
std::shared_ptr<void> attach(kvembed::Messenger& messenger, kvembed::FrameRegistry* frames, Settings settings);
}  // namespace audio_player_plugin
#endif
