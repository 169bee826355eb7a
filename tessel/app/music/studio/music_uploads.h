// The studio's background queue of track uploads: each task stores its file as an audio
// media object (read by byte range, never whole above one request's size), adds it to its
// release as a track and calls the opener's reload. Network failures are tried again
// twice with a growing pause; anything else leaves the task failed until retried or
// dismissed. Lives in memory for the run and is emptied on sign-out. GTK-free.
#pragma once

#include <sigc++/signal.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/task.h"
#include "runtime/timer.h"
#include "runtime/weak_guard.h"

namespace music {

class MusicApi;

enum class TrackUploadState { uploading, creating, done, failed, cancelled };

// A file the user picked: where it is read from, and the name it is sent under.
struct PickedAudio {
  std::string path;
  std::string name;
  // The name is the path's last segment.
  static PickedAudio at(const std::string& path);
};

struct TrackUpload {
  std::string releaseId;
  PickedAudio file;
  std::string name;  // the file's name, "audio.m4a" when it has none
  int64_t size = 0;
  std::string title;
  std::string declaration;
  double progress = 0.0;
  TrackUploadState state = TrackUploadState::uploading;
  std::optional<std::string> error;
  int attempts = 0;
  timer::Handle dismissal;  // the removal 30 s after done
};
using TrackUploadRef = std::shared_ptr<TrackUpload>;

class MusicUploads {
 public:
  static constexpr int64_t kMaxSize = 209715200;  // 200 MiB, that size itself accepted
  static constexpr int kAttempts = 3;

  // The run's one queue, over the music area's client.
  static MusicUploads& instance();
  // Tests: a queue of their own over `api`.
  explicit MusicUploads(std::function<MusicApi&()> api);
  MusicUploads(const MusicUploads&) = delete;
  MusicUploads& operator=(const MusicUploads&) = delete;

  struct StartOpts {
    std::string declaration;
    std::function<void()> onDone = {};
    std::string title = {};
  };
  // The tasks of a release, in queue order.
  std::vector<TrackUploadRef> of(const std::string& releaseId) const;
  size_t size() const { return tasks_.size(); }
  TrackUploadRef start(std::string releaseId, PickedAudio file, int64_t size, StartOpts o);
  void cancel(const TrackUploadRef& task);
  void dismiss(const TrackUploadRef& task);
  void retry(const TrackUploadRef& task, std::function<void()> onDone);
  // Sign-out: every running task cancelled, the list emptied.
  void clear();

  // After every change, synchronously.
  sigc::signal<void()> changed;

  // The name cut at its last "." (when that is not its first character), trimmed;
  // "未命名" when nothing is left.
  static std::string titleOf(const std::string& name);

 private:
  Task<void> run(TrackUploadRef task, std::function<void()> onDone);
  void remove(const TrackUploadRef& task);
  void notify() { changed.emit(); }

  std::function<MusicApi&()> api_;
  std::vector<TrackUploadRef> tasks_;
  LifeToken life_;
};

}  // namespace music
