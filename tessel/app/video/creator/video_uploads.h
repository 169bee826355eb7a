// The run's queue of part uploads: each task sends a picked file as a media source and
// attaches it to its upload, in the background, outliving the page that started it.
// Nothing is persisted: a task ends with the run or a sign-out (the server's chunk
// session lets the same file picked again send only what it is missing).
#pragma once

#include <sigc++/sigc++.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/task.h"
#include "runtime/timer.h"
#include "shared/client/api_client.h"

namespace video {

class VideoApi;

// A file the user picked: read by byte ranges on demand, never whole.
struct PickedFile {
  std::string path;
  std::string name;  // may be empty

  // Bytes [offset, offset + length), shorter at the end. Reads without blocking the main
  // loop; a file that cannot be read fails with PickedFile::ReadError.
  Task<ApiClient::Bytes> read(int64_t offset, int64_t length) const;

  struct ReadError : std::runtime_error {
    using std::runtime_error::runtime_error;
  };
};

enum class UploadState { uploading, attaching, done, failed, cancelled };

struct PartUpload {
  std::string vid;
  PickedFile file;
  std::string name;  // the file's name, "video.mp4" without one
  int64_t size = 0;
  double progress = 0.0;
  UploadState state = UploadState::uploading;
  std::optional<std::string> error;
  int attempts = 0;
  // The finished source, kept so that a lost attach reply does not send the file again.
  std::optional<int64_t> mediaId;
  timer::Handle dismissTimer;
  int generation = 0;  // of the current run: a run that was replaced by a retry stops
};

using UploadRef = std::shared_ptr<PartUpload>;

// A share of an upload as every creator page writes it: clamped to 0..1, times 100,
// rounded to a whole number, "%" ("42%").
std::string uploadPercent(double share);

class VideoUploads {
 public:
  static constexpr int64_t kMaxSize = 1073741824;  // 1 GiB is allowed
  static constexpr int kMaxAttempts = 3;

  static VideoUploads& instance();

  UploadRef start(std::string vid, PickedFile file, int64_t size);
  void retry(const UploadRef& task);
  void cancel(const UploadRef& task);
  void dismiss(const UploadRef& task);
  void clear();

  const std::vector<UploadRef>& tasks() const { return tasks_; }
  std::vector<UploadRef> of(const std::string& vid) const;
  bool busy(const std::string& vid) const;
  // Size-weighted progress of the upload's running tasks; none when none runs.
  std::optional<double> progressOf(const std::string& vid) const;

  sigc::signal<void()> changed;
  // Tells the listeners that a task changed.
  void notify() { changed.emit(); }

 private:
  VideoUploads() = default;
  static Task<void> run(UploadRef task, int generation);

  std::vector<UploadRef> tasks_;
};

}  // namespace video
