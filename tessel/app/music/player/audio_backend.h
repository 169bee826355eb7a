// What the music player drives: a platform audio player that plays a URL, pauses,
// resumes, stops, seeks and is disposed, and reports position, duration, completion and
// errors. `prepare` may open the next track ahead, silently, so that a later `play` of
// the same URL starts at once.
#pragma once

#include <sigc++/signal.h>

#include <chrono>
#include <memory>
#include <string>

#include "runtime/task.h"

namespace kvembed {
class Messenger;
}

namespace music {

class AudioPlayersBackend {
 public:
  using Ms = std::chrono::milliseconds;
  virtual ~AudioPlayersBackend() = default;

  // Ends once the source is open and playing; throws when it cannot be.
  virtual Task<void> play(std::string url) = 0;
  virtual Task<void> pause() = 0;
  virtual Task<void> resume() = 0;
  virtual Task<void> stop() = 0;
  virtual Task<void> seek(Ms position) = 0;
  virtual Task<void> dispose() = 0;
  // Opens `url` ahead without sound; a backend without a standby ignores it.
  virtual void prepare(const std::string& url) { (void)url; }

  sigc::signal<void(Ms)> onPosition;
  sigc::signal<void(Ms)> onDuration;
  sigc::signal<void()> onComplete;
  sigc::signal<void(std::string)> onError;
};

// Two players of the audio plugin, one playing and one on standby for the next track.
// `own`: a messenger of the caller's in place of the global one.
std::unique_ptr<AudioPlayersBackend> pluginBackend(kvembed::Messenger* own = nullptr);

}  // namespace music
