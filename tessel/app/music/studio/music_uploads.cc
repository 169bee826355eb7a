/*
 * Carries picked audio files to the server in the background and turns each one into a track of
 * its release. A task joins the list in start, and a detached coroutine takes it from uploading
 * through creating to done, or leaves it failed for a retry. Stopping works by state: cancel and
 * clear mark a running task and drop it from the list, and its run notices at a later check. The
 * run tests a life guard after its waits before it touches the queue again, and views follow along
 * through one synchronous signal.
 */
#include "app/music/studio/music_uploads.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <stdexcept>

#include "app/music/api.h"
#include "app/music/nav.h"
#include "runtime/text.h"
#include "shared/client/api_errors.h"

namespace music {

namespace {

// Raised by the reader of a cancelled task: ends its run without a word.
struct UploadCancelled : std::exception {};

constexpr int64_t kPiece = 1 << 20;

// Bytes [offset, offset + length) of the file, read a piece at a time into one buffer.
ApiClient::Bytes readPieces(const std::string& path, int64_t offset, int64_t length) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open the audio file");
  in.seekg(offset);
  ApiClient::Bytes out;
  out.reserve(static_cast<size_t>(length));
  // A length of 2.5 MiB is read as 1, 1 and 0.5 MiB. Each round grows the buffer by one piece and
  // cuts it back to the bytes that came, so a range reaching past the end of the file gives fewer
  // bytes, not padding.
  while (length > 0 && in) {
    const int64_t n = std::min(kPiece, length);
    const size_t at = out.size();
    out.resize(at + static_cast<size_t>(n));
    in.read(reinterpret_cast<char*>(out.data() + at), n);
    const auto got = in.gcount();
    out.resize(at + static_cast<size_t>(got));
    length -= got;
    if (got < n) break;
  }
  // Reaching the end of the file sets the fail bit too, so only bad() counts as an error here.
  if (in.bad()) throw std::runtime_error("cannot read the audio file");
  return out;
}

bool running(const TrackUpload& t) {
  return t.state == TrackUploadState::uploading || t.state == TrackUploadState::creating;
}

}  // namespace

PickedAudio PickedAudio::at(const std::string& path) {
  // "/music/a.mp3" gives "a.mp3", and a path without a slash is its own name.
  const size_t slash = path.find_last_of('/');
  return {path, slash == std::string::npos ? path : path.substr(slash + 1)};
}

MusicUploads& MusicUploads::instance() {
  // Never deleted, so no destructor runs at exit under uploads still in flight. The client is
  // looked up anew for each call.
  static auto* one = new MusicUploads([]() -> MusicApi& { return nav::musicApi(); });
  return *one;
}

MusicUploads::MusicUploads(std::function<MusicApi&()> api) : api_(std::move(api)) {}

std::vector<TrackUploadRef> MusicUploads::of(const std::string& releaseId) const {
  std::vector<TrackUploadRef> out;
  for (const TrackUploadRef& t : tasks_)
    if (t->releaseId == releaseId) out.push_back(t);
  return out;
}

TrackUploadRef MusicUploads::start(std::string releaseId, PickedAudio file, int64_t size, StartOpts o) {
  auto task = std::make_shared<TrackUpload>();
  task->releaseId = std::move(releaseId);
  // Must come before the next line, which moves the file and its name away.
  task->name = file.name.empty() ? "audio.m4a" : file.name;
  task->file = std::move(file);
  task->size = size;
  task->title = std::move(o.title);
  task->declaration = std::move(o.declaration);
  tasks_.push_back(task);
  // An oversized file still joins the list, as a failed task with its reason, but no run starts:
  // 209715200 bytes pass, 209715201 do not.
  if (size <= kMaxSize) {
    notify();
    detach(run(task, std::move(o.onDone)));
  } else {
    task->state = TrackUploadState::failed;
    task->error = "单首最大 200MB";
    notify();
  }
  return task;
}

void MusicUploads::remove(const TrackUploadRef& task) {
  tasks_.erase(std::remove(tasks_.begin(), tasks_.end(), task), tasks_.end());
}

void MusicUploads::cancel(const TrackUploadRef& task) {
  // The run holds its own reference to the task, so removal alone would not stop it; this state is
  // what its checks and the reader look at.
  if (running(*task)) task->state = TrackUploadState::cancelled;
  task->dismissal.cancel();
  remove(task);
  notify();
}

void MusicUploads::dismiss(const TrackUploadRef& task) {
  if (running(*task)) return;
  const auto it = std::find(tasks_.begin(), tasks_.end(), task);
  if (it == tasks_.end()) return;
  task->dismissal.cancel();
  tasks_.erase(it);
  notify();
}

void MusicUploads::retry(const TrackUploadRef& task, std::function<void()> onDone) {
  // Only a stopped task may start again, or two runs would share one record. The attempt count
  // restarts, giving a full three tries.
  if (running(*task) || task->state == TrackUploadState::done) return;
  task->state = TrackUploadState::uploading;
  task->error.reset();
  task->progress = 0.0;
  task->attempts = 0;
  notify();
  detach(run(task, std::move(onDone)));
}

void MusicUploads::clear() {
  for (const TrackUploadRef& t : tasks_) {
    if (running(*t)) t->state = TrackUploadState::cancelled;
    t->dismissal.cancel();
  }
  tasks_.clear();
  notify();
}

std::string MusicUploads::titleOf(const std::string& name) {
  const size_t dot = name.rfind('.');
  // "a.b.flac" becomes "a.b", while ".flac" stays whole because its dot comes first.
  const std::string cut = dot != std::string::npos && dot > 0 ? name.substr(0, dot) : name;
  std::string t = text::trim(cut);
  return t.empty() ? "未命名" : t;
}

Task<void> MusicUploads::run(TrackUploadRef task, std::function<void()> onDone) {
  const WeakGuard alive = life_.guard();
  auto cancelled = [&] { return task->state == TrackUploadState::cancelled; };
  while (true) {
    ++task->attempts;
    try {
      // The reader holds the task weakly: a run outlived by its upload call reads nothing.
      uploads::RangeReader read = [weak = std::weak_ptr<TrackUpload>(task)](int64_t offset,
                                                                           int64_t length) -> Task<ApiClient::Bytes> {
        const TrackUploadRef t = weak.lock();
        if (!t || t->state == TrackUploadState::cancelled) throw UploadCancelled();
        co_return readPieces(t->file.path, offset, length);
      };
      auto progress = [this, alive, weak = std::weak_ptr<TrackUpload>(task)](double f) {
        const TrackUploadRef t = weak.lock();
        if (!alive || !t || t->state != TrackUploadState::uploading) return;
        t->progress = f;
        notify();
      };
      Task<Json> uploading = api_().uploadAudio(std::move(read), task->size, task->name, std::move(progress));
      const Json media = co_await std::move(uploading);
      if (!alive || cancelled()) co_return;
      task->state = TrackUploadState::creating;
      notify();
      const std::string title = task->title.empty() ? titleOf(task->name) : task->title;
      // Read as the records read an integer (a text "42" is 42); none at all is a bad reply.
      const int64_t id = intOf(media.is_object() && media.contains("id") ? media["id"] : Json());
      // This exception lands in the catch-all below, so a bad reply fails the task at once with no
      // further try.
      if (id <= 0) throw std::runtime_error("the upload reply has no media id");
      Task<MTrack> adding = api_().addTrack(task->releaseId, title, id, task->declaration);
      co_await std::move(adding);
      if (!alive) co_return;
      task->progress = 1.0;
      task->state = TrackUploadState::done;
      notify();
      if (onDone) onDone();
      // The callback is the opener's code and may have ended the queue, so the guard is tested
      // again before the timer is set.
      if (!alive) co_return;
      task->dismissal = timer::after(std::chrono::seconds(30), [this, alive, weak = std::weak_ptr<TrackUpload>(task)] {
        if (const TrackUploadRef t = weak.lock(); t && alive) dismiss(t);
      });
      co_return;
    } catch (const UploadCancelled&) {
      co_return;
    } catch (const ApiException& e) {
      if (!alive || cancelled()) co_return;
      // Status 0 is the failure worth repeating. The pauses are 2 s after the first attempt and 4
      // s after the second; the third failure is final.
      if (e.status != 0 || task->attempts >= kAttempts) {
        task->state = TrackUploadState::failed;
        task->error = e.message;
        notify();
        co_return;
      }
    } catch (...) {
      if (!alive || cancelled()) co_return;
      task->state = TrackUploadState::failed;
      task->error = "上传失败,请重试";
      notify();
      co_return;
    }
    task->progress = 0.0;
    notify();
    Task<void> pause = timer::sleep(std::chrono::seconds(2 * task->attempts));
    co_await std::move(pause);
    // The task may have been cancelled during the pause, so this is tested before another upload
    // begins.
    if (!alive || cancelled()) co_return;
  }
}

}  // namespace music
