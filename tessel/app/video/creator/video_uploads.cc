#include "app/video/creator/video_uploads.h"

#include <gio/gio.h>

#include <algorithm>
#include <cmath>

#include "app/video/api.h"
#include "app/video/nav.h"
#include "shared/client/uploads.h"
#include "shared/models/chat_lenient.h"

namespace video {
namespace {

using Bytes = ApiClient::Bytes;
using std::chrono::seconds;

constexpr const char* kTooLarge = "单个分 P 最大 1GB";
constexpr const char* kFailed = "上传失败,请重试";

// Raised by the reader of a cancelled task; it only marks that case.
struct _Cancelled : std::exception {};

bool running(const PartUpload& t) { return t.state == UploadState::uploading || t.state == UploadState::attaching; }

// The run has nothing more to do: the task was cancelled, or a retry started a newer run.
bool stale(const PartUpload& t, int generation) {
  return t.state == UploadState::cancelled || t.generation != generation;
}

// One range read off the main loop: the shared reader in one worker job, so a chunk
// costs one hand-over and never blocks a frame. Its failure (an ApiException of status 0,
// which the run would retry as a network failure) becomes the reader's own error.
struct RangeJob {
  std::string path;
  int64_t offset = 0;
  int64_t length = 0;
  Bytes out;
  bool failed = false;
  Completer<Bytes> done;
};

void readRangeInThread(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* job = static_cast<RangeJob*>(data);
  try {
    job->out = uploads::readRange(job->path, job->offset, job->length);
  } catch (...) {
    job->failed = true;  // nothing may leave a worker thread
  }
  g_task_return_boolean(task, TRUE);
}

void onRangeRead(GObject*, GAsyncResult* res, gpointer) {
  auto* job = static_cast<RangeJob*>(g_task_get_task_data(G_TASK(res)));
  if (job->failed) job->done.fail(std::make_exception_ptr(PickedFile::ReadError("cannot read the picked file")));
  else job->done.complete(std::move(job->out));
}

Task<Bytes> readChunk(UploadRef t, int generation, int64_t offset, int64_t length) {
  if (stale(*t, generation)) throw _Cancelled();
  Task<Bytes> reading = t->file.read(offset, length);
  co_return co_await reading;
}

// The reader and the progress callback of one run (built outside the run's coroutine).
Task<Json> sendSource(VideoApi& api, const UploadRef& t, int generation) {
  uploads::RangeReader read = [t, generation](int64_t offset, int64_t length) {
    return readChunk(t, generation, offset, length);
  };
  auto progress = [t, generation](double share) {
    if (stale(*t, generation) || t->state != UploadState::uploading) return;
    t->progress = share;
    VideoUploads::instance().notify();
  };
  return api.uploadSource(std::move(read), t->size, t->name, std::move(progress));
}

Task<Json> attach(VideoApi& api, const std::string& vid, int64_t mediaId) { return api.addPart(vid, mediaId); }

}  // namespace

Task<Bytes> PickedFile::read(int64_t offset, int64_t length) const {
  auto* job = new RangeJob{.path = path, .offset = offset, .length = std::max<int64_t>(length, 0), .out = {},
                           .failed = false, .done = {}};
  Completer<Bytes> done = job->done;
  GTask* task = g_task_new(nullptr, nullptr, &onRangeRead, nullptr);
  g_task_set_task_data(task, job, [](gpointer data) { delete static_cast<RangeJob*>(data); });
  g_task_run_in_thread(task, &readRangeInThread);
  g_object_unref(task);
  co_return co_await done;
}

VideoUploads& VideoUploads::instance() {
  // Never destroyed: detached runs may still hold on to it while the program exits.
  static VideoUploads* uploads = new VideoUploads();
  return *uploads;
}

UploadRef VideoUploads::start(std::string vid, PickedFile file, int64_t size) {
  auto t = std::make_shared<PartUpload>();
  t->vid = std::move(vid);
  t->name = file.name.empty() ? "video.mp4" : file.name;
  t->file = std::move(file);
  t->size = size;
  tasks_.push_back(t);
  if (size > kMaxSize) {
    t->state = UploadState::failed;
    t->error = kTooLarge;
    notify();
    return t;
  }
  notify();
  detach(run(t, t->generation));
  return t;
}

void VideoUploads::retry(const UploadRef& t) {
  if (t->state != UploadState::failed && t->state != UploadState::cancelled) return;
  // The run has no size check of its own: a file refused at start stays refused.
  if (t->size > kMaxSize) return;
  t->state = UploadState::uploading;
  t->error.reset();
  t->progress = 0.0;
  t->attempts = 0;
  t->generation += 1;
  // A cancelled task left the list; its new run must be seen.
  if (std::find(tasks_.begin(), tasks_.end(), t) == tasks_.end()) tasks_.push_back(t);
  notify();
  detach(run(t, t->generation));
}

void VideoUploads::cancel(const UploadRef& t) {
  if (running(*t)) t->state = UploadState::cancelled;
  t->dismissTimer.cancel();
  std::erase(tasks_, t);
  notify();
}

void VideoUploads::dismiss(const UploadRef& t) {
  if (running(*t)) return;
  t->dismissTimer.cancel();
  if (std::erase(tasks_, t) > 0) notify();
}

void VideoUploads::clear() {
  for (const UploadRef& t : tasks_) {
    if (running(*t)) t->state = UploadState::cancelled;
    t->dismissTimer.cancel();
  }
  tasks_.clear();
  notify();
}

std::vector<UploadRef> VideoUploads::of(const std::string& vid) const {
  std::vector<UploadRef> out;
  for (const UploadRef& t : tasks_)
    if (t->vid == vid) out.push_back(t);
  return out;
}

bool VideoUploads::busy(const std::string& vid) const {
  return std::any_of(tasks_.begin(), tasks_.end(), [&](const UploadRef& t) { return t->vid == vid && running(*t); });
}

std::string uploadPercent(double share) {
  return std::to_string(std::lround(std::clamp(share, 0.0, 1.0) * 100)) + "%";
}

std::optional<double> VideoUploads::progressOf(const std::string& vid) const {
  bool any = false;
  double sent = 0.0, total = 0.0;
  for (const UploadRef& t : tasks_) {
    if (t->vid != vid || !running(*t)) continue;
    any = true;
    sent += t->progress * static_cast<double>(t->size);
    total += static_cast<double>(t->size);
  }
  if (!any) return std::nullopt;
  if (total < 1) return 0.0;
  return sent / total;
}

Task<void> VideoUploads::run(UploadRef t, int generation) {
  VideoUploads& self = instance();
  VideoApi& api = nav::videoApi();
  for (;;) {
    t->attempts += 1;
    self.notify();  // the page shows the attempt number while a later attempt runs
    std::exception_ptr failure;
    try {
      if (!t->mediaId) {
        Task<Json> sending = sendSource(api, t, generation);
        const Json media = co_await sending;
        if (stale(*t, generation)) co_return;
        t->mediaId = chat::lenient::_int(chat::lenient::at(media, "id"));
      }
      t->state = UploadState::attaching;
      self.notify();
      Task<Json> attaching = attach(api, t->vid, *t->mediaId);
      co_await attaching;
      if (stale(*t, generation)) co_return;
      t->progress = 1.0;
      t->state = UploadState::done;
      self.notify();
      std::weak_ptr<PartUpload> weak = t;
      t->dismissTimer = timer::after(seconds(30), [weak] {
        if (auto done = weak.lock()) instance().dismiss(done);
      });
      co_return;
    } catch (...) {
      failure = std::current_exception();
    }
    if (stale(*t, generation)) co_return;
    std::optional<ApiException> apiError;
    try {
      std::rethrow_exception(failure);
    } catch (const ApiException& e) {
      apiError = e;
    } catch (...) {
    }
    const bool network = apiError && apiError->status == 0;
    // A refused attach starts over: that media is not taken for this upload.
    if (!network) t->mediaId.reset();
    if (network && t->attempts < kMaxAttempts) {
      if (!t->mediaId) t->progress = 0.0;
      self.notify();
      Task<void> wait = timer::sleep(seconds(2 * t->attempts));
      co_await wait;
      if (stale(*t, generation)) co_return;
      continue;
    }
    t->state = UploadState::failed;
    t->error = apiError ? apiError->message : kFailed;
    self.notify();
    co_return;
  }
}

}  // namespace video
