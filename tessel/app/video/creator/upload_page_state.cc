/*
 * Keeps the draft in three layers: the server's copy, the form made from it as a base, and the
 * form the user edits; the difference between base and edited form is what a save sends. Copies of
 * the video coming back from the server enter through adopt(), which renews all three, starts or
 * stops polling and tells listeners to redraw. Uploads live in the shared VideoUploads, so they
 * can outlast the page, and their notices lead back to refresh(). The coroutines hold a shared_ptr
 * to the state and test mounted() after a wait before they touch the page's data. ShopSearch, at
 * the end, is a separate delayed search that ignores outdated answers.
 */
#include "app/video/creator/upload_page_state.h"

#include <algorithm>
#include <cmath>

#include "shared/client/user_events.h"
#include "app/video/api.h"
#include "runtime/kv_clock.h"
#include "shared/client/api_client.h"
#include "shared/client/api_shape.h"
#include "shared/client/api_errors.h"
#include "shared/common/common_text.h"
#include "shared/models/chat_lenient.h"
#include "runtime/text.h"

namespace upload_page {

namespace {

using video::CreatorVideo;
using video::PartDraft;
using video::UploadRef;
using video::UploadState;

// The order validateForm fills its map in; the first message shown is the first here.
constexpr const char* kErrorOrder[] = {"title", "description", "zone", "tags", "source", "shop", "schedule", "parts"};

// A std::map iterates by key, so taking its first entry would show the "description" message
// before the "title" one. Walking kErrorOrder restores that order; a key not listed there is still
// reported through the fallback, and an empty map gives an empty string.
std::string firstMessage(const std::map<std::string, std::string>& errors) {
  for (const char* k : kErrorOrder)
    if (auto it = errors.find(k); it != errors.end()) return it->second;
  return errors.empty() ? "" : errors.begin()->second;
}

// Rethrowing is how the type inside an exception_ptr is reached. The pointer must not be null;
// anything that is not an ApiException counts as no match.
bool isApiStatus(std::exception_ptr e, std::initializer_list<int> statuses) {
  try {
    std::rethrow_exception(e);
  } catch (const ApiException& a) {
    return std::find(statuses.begin(), statuses.end(), a.status) != statuses.end();
  } catch (...) {
    return false;
  }
}

// No pending change gives an empty string, so callers can compare with "editing" or "rejected"
// without testing for one first.
std::string pendingState(const CreatorVideo& v) { return v.pending() ? v.pending()->state : ""; }

}  // namespace

// The list fills zones_ at construction, so there is something to choose from before loadZones()
// answers or when it fails. The function-local static lives until the program ends, so the
// returned reference stays valid.
const std::vector<Zone>& builtInZones() {
  static const std::vector<Zone> zones = {
      {"life", "生活"},    {"food", "美食"},  {"shop_visit", "探店"}, {"game", "游戏"},    {"knowledge", "知识"},
      {"tech", "科技"},    {"music", "音乐"}, {"dance", "舞蹈"},      {"film", "影视"},    {"animal", "动物圈"},
      {"sports", "运动"},  {"car", "汽车"},   {"fashion", "时尚"},    {"funny", "搞笑"},   {"travel", "旅行"}};
  return zones;
}

// Starts no work here: loadZones() and load() call shared_from_this(), which needs an owning
// shared_ptr that does not exist yet during construction. The owner calls open() once it has one.
UploadPageState::UploadPageState(ApiClient& root, std::optional<std::string> vid, UploadPageUi ui)
    : root_(root), ui_(std::move(ui)), vid_(std::move(vid)), zones_(builtInZones()) {}

UploadPageState::~UploadPageState() { close(); }

void UploadPageState::open() {
  uploadsConn_ = video::VideoUploads::instance().changed.connect([this] { onUploads(); });
  eventsConn_ = user_events::stream().listen([this](const user_events::UserEvent& e) {
    // vid_ is read when the event arrives, not when the listener is set up, so a page opened
    // without a video starts to react as soon as pickFirst() fills vid_ in.
    if (e.type != "video" || !vid_) return;
    const Json& v = chat::lenient::at(e.data, "vid");
    if (v.is_string() && v.get<std::string>() == *vid_) detach(refresh());
  });
  detach(loadZones());
  if (vid_) detach(load());
}

void UploadPageState::close() {
  // The destructor calls close() again after an explicit call, and this flag makes the second one
  // do nothing.
  if (closed_) return;
  closed_ = true;
  uploadsConn_.disconnect();
  eventsConn_.disconnect();
  pollTimer_.cancel();
  // Callers queued in refresh() hold a shared_ptr to this state, so the destructor cannot run
  // while they wait. Answering them with false lets their frames finish and release it.
  for (auto& c : nextPass_) c.complete(false);
  nextPass_.clear();
  unmount();
}

void UploadPageState::toast(const std::string& text) const {
  if (mounted() && ui_.toast) ui_.toast(text);
}

// ---- derived

bool UploadPageState::withSchedule() const { return !video_ || video_->status() != "published"; }

// With no base yet there is nothing to compare against, and the empty object reads as "no
// changes". The schedule takes part unless the video is already published.
Json UploadPageState::diff() const {
  if (!base_) return Json::object();
  return upload_form::formDiff(*base_, form_, withSchedule());
}

// Transfers still under way count as parts, so addPart() cannot pass the limit by starting several
// at once. Eight parts with one upload running, one attaching and one failed make 10, since the
// failed one adds nothing.
int UploadPageState::partCount() const {
  int n = static_cast<int>(form_.parts.size());
  if (vid_)
    for (const UploadRef& t : video::VideoUploads::instance().of(*vid_))
      n += t->state == UploadState::uploading || t->state == UploadState::attaching;
  return n;
}

std::string UploadPageState::pageTitle() const {
  if (!vid_) return "投稿";
  return live() ? "编辑稿件" : "编辑投稿";
}

// ---- loading and merging

Task<void> UploadPageState::load() {
  // The coroutine frame owns a reference, so the members stay valid after the co_await even if the
  // page lets go of the state meanwhile. The same line opens the other coroutines here that wait.
  auto self = shared_from_this();
  loadError_.reset();
  loadFailure_ = nullptr;
  emit();
  const std::string vid = *vid_;
  // Reads use a client bound to this page's cancel scope, while calls that change something on the
  // server go through root_ directly and are not tied to the page.
  ApiClient scoped = root_.within(cancelScope());
  video::VideoApi api(scoped);
  try {
    ++fetches_;
    Task<CreatorVideo> call = api_shape::recordOf<CreatorVideo>(api.creatorVideo(vid));
    CreatorVideo copy = co_await std::move(call);
    if (!mounted()) co_return;
    adopt(copy, true);
  } catch (...) {
    if (!mounted()) co_return;
    loadFailure_ = std::current_exception();
    loadError_ = common::videoErrorText(loadFailure_);
    emit();
  }
}

// With reset the user's edits are replaced by the server's version, as after a load or a save.
// Without it, rebaseForm() gets the old base, the edited form and the new copy, so unsaved edits
// can be carried over a background refresh or a part deletion.
void UploadPageState::adopt(const CreatorVideo& copy, bool reset) {
  video::UploadForm next = video::UploadForm::fromCreator(copy);
  const std::optional<video::UploadForm> old = base_;
  video_ = copy;
  // form_ has to be worked out before the next line, which moves `next` into base_ and leaves it
  // unusable.
  form_ = reset || !old ? next.copy() : upload_form::rebaseForm(*old, form_, next);
  base_ = std::move(next);
  // A signal of its own beside emit(): it marks the moments when the form's texts were set by code
  // instead of typed, so fields can take them over.
  textsAdopted.emit();
  // The copy may name a shop by id alone; the name is then fetched separately and fills in later.
  if (form_.shopId && form_.shopName.empty()) detach(lookupShopName(*form_.shopId));
  schedulePoll();
  emit();
}

// Runs one read at a time and merges calls that arrive meanwhile. If A is reading when B and C
// call, both queue up, and a single second read answers the two of them; A returns after that read
// too, with the result of the last pass. It needs a first copy, so before load() has finished it
// returns false.
Task<bool> UploadPageState::refresh() {
  if (!vid_ || !video_ || !mounted()) co_return false;
  auto self = shared_from_this();
  // The read under way may have begun before the change this caller wants to see, so its answer is
  // not good enough and another pass is requested.
  if (refreshing_) {
    refreshAgain_ = true;
    Completer<bool> mine;
    nextPass_.push_back(mine);
    co_return co_await mine;
  }
  refreshing_ = true;
  const std::string vid = *vid_;
  ApiClient scoped = root_.within(cancelScope());
  video::VideoApi api(scoped);
  bool ok = true;
  std::vector<Completer<bool>> thisPass;
  do {
    // Cleared before the request goes out, so a call that arrives during the request sets it again
    // and earns one more pass.
    refreshAgain_ = false;
    // Callers who asked before this pass started are answered by it.
    for (auto& c : nextPass_) thisPass.push_back(c);
    nextPass_.clear();
    try {
      ++fetches_;
      Task<CreatorVideo> call = api_shape::recordOf<CreatorVideo>(api.creatorVideo(vid));
      CreatorVideo copy = co_await std::move(call);
      if (!mounted()) break;
      // No reset here: the user may be typing while this read runs.
      adopt(copy, false);
    } catch (...) {
      ok = false;
    }
    for (auto& c : thisPass) c.complete(ok);
    thisPass.clear();
  } while (ok && refreshAgain_ && mounted());
  refreshing_ = false;
  // A failure ends the loop: those waiting for a later pass learn it did not come.
  for (auto& c : nextPass_) c.complete(false);
  nextPass_.clear();
  co_return ok && mounted();
}

// adopt() calls this after each new copy, so polling starts when a part is being transcoded and
// ends by itself with the first copy in which none is.
void UploadPageState::schedulePoll() {
  const bool processing = video_ && std::any_of(video_->parts().begin(), video_->parts().end(),
                                                [](const video::VideoPart& p) { return p.status == "processing"; });
  if (!processing) {
    pollTimer_.cancel();
    return;
  }
  // A poll leads through refresh() and adopt() back to this method. Leaving a running timer alone
  // keeps its rhythm instead of restarting the period.
  if (pollTimer_.active()) return;
  pollTimer_ = timer::every(kPollPeriod, [this] { detach(refresh()); }, cancelScope());
}

void UploadPageState::onUploads() {
  if (!mounted()) return;
  if (vid_) {
    std::vector<UploadRef> done;
    for (const UploadRef& t : video::VideoUploads::instance().of(*vid_))
      if (t->state == UploadState::done && !handledUploads_.contains(t)) done.push_back(t);
    if (!done.empty()) {
      // Marked before the read starts, because further notices can arrive while it runs and would
      // otherwise settle the same upload twice.
      for (const UploadRef& t : done) handledUploads_.insert(t);
      detach(settleFinished(std::move(done)));
    }
  }
  emit();
}

// The list is taken by value because onUploads() returns, and its own vector is gone, long before
// the read finishes.
Task<void> UploadPageState::settleFinished(std::vector<UploadRef> done) {
  auto self = shared_from_this();
  // The row goes only once the part it made shows; a failed read leaves it for the next notice.
  Task<bool> reading = refresh();
  const bool read = co_await std::move(reading);
  if (!mounted()) co_return;
  for (const UploadRef& t : done) {
    if (read) video::VideoUploads::instance().dismiss(t);
    else handledUploads_.erase(t);
  }
}

// A 409 or 422 suggests the page is showing a state the server no longer agrees with, so the video
// is read again. That refresh merges, so the user's edits are not simply replaced.
void UploadPageState::onError(std::exception_ptr e) {
  if (isApiStatus(e, {409, 422})) detach(refresh());
  toast(common::videoErrorText(e));
}

// Wraps a call in the busy flag and turns its exception into a toast. Nothing is rethrown, so the
// caller cannot tell success from failure. The action is a by-value parameter, so the frame keeps
// it alive while it runs.
Task<void> UploadPageState::guard(std::function<Task<void>()> action) {
  auto self = shared_from_this();
  busy_ = true;
  emit();
  try {
    Task<void> running = action();
    co_await std::move(running);
  } catch (...) {
    if (mounted()) onError(std::current_exception());
  }
  if (!mounted()) co_return;
  busy_ = false;
  emit();
}

// ---- the first screen and the parts

namespace {
// The picked video, or none after a cancel or a failed picker (toasted).
Task<std::optional<PickedVideo>> pickVideoVia(const UploadPageUi& ui, std::function<void(const std::string&)> say) {
  // `ui` is a reference used inside a coroutine, so it must outlive the wait. Both callers pass
  // their own ui_ and hold a shared_ptr to the state until this returns.
  try {
    Task<std::optional<PickedVideo>> picking = ui.pickVideo();
    co_return co_await std::move(picking);
  } catch (const PickerError& e) {
    say(std::string("没能打开相册:") + e.what());
  } catch (...) {
    say("没能打开相册:" + api_errors::messageOf(std::current_exception(), "选择窗口打不开"));
  }
  co_return std::nullopt;
}
}  // namespace

Task<void> UploadPageState::pickFirst() {
  auto self = shared_from_this();
  Task<bool> login = ui_.ensureLoggedIn();
  if (!co_await std::move(login) || !mounted()) co_return;
  Task<std::optional<PickedVideo>> picking = pickVideoVia(ui_, [this](const std::string& t) { toast(t); });
  std::optional<PickedVideo> picked = co_await std::move(picking);
  if (!picked) co_return;
  // Checked before the draft is created, so an oversized file does not leave an empty draft on the
  // server. A file of exactly kMaxSize passes.
  if (picked->size > video::VideoUploads::kMaxSize) {
    toast("单个分 P 最大 1GB");
    co_return;
  }
  if (!mounted()) co_return;
  busy_ = true;
  emit();
  try {
    video::VideoApi api(root_);
    Task<CreatorVideo> creating = api_shape::recordOf<CreatorVideo>(api.createVideo());
    CreatorVideo copy = co_await std::move(creating);
    const std::string vid = copy.card().vid;
    // The upload runs even when the page has been left meanwhile.
    video::VideoUploads::instance().start(vid, picked->file, picked->size);
    if (mounted()) {
      // Set before adopt() emits, so listeners already see a page that has a video, and the
      // polling that adopt() may start has an id to read.
      vid_ = vid;
      adopt(copy, true);
      const std::string suggested = upload_form::titleFromFileName(picked->file.name);
      // The file name is only a suggestion for a draft without a title. It goes into form_ and not
      // into base_, so it counts as a change that a save still has to send.
      if (form_.title.empty() && !suggested.empty()) {
        form_.title = suggested;
        textsAdopted.emit();
        emit();
      }
    }
  } catch (...) {
    if (mounted()) onError(std::current_exception());
  }
  if (!mounted()) co_return;
  busy_ = false;
  emit();
}

Task<void> UploadPageState::addPart() {
  if (!vid_) co_return;
  auto self = shared_from_this();
  if (partCount() >= kMaxParts) {
    toast("一个视频最多 10 P");
    co_return;
  }
  Task<std::optional<PickedVideo>> picking = pickVideoVia(ui_, [this](const std::string& t) { toast(t); });
  std::optional<PickedVideo> picked = co_await std::move(picking);
  if (!picked || !vid_) co_return;
  if (picked->size > video::VideoUploads::kMaxSize) {
    toast("单个分 P 最大 1GB");
    co_return;
  }
  // Without a mounted() test: the transfer belongs to VideoUploads, so it starts even if the page
  // was left while the picker was open.
  video::VideoUploads::instance().start(*vid_, picked->file, picked->size);
}

std::vector<PartRow> UploadPageState::partRows() const {
  std::vector<PartRow> rows;
  const bool isLive = live();
  for (size_t i = 0; i < form_.parts.size(); ++i) {
    const PartDraft& d = form_.parts[i];
    PartRow r;
    r.badge = std::string("P").append(std::to_string(i + 1));
    r.title = d.title.empty() ? "未命名" : d.title;
    // Looked up by id, not by position, because movePart() can put the form's order out of step
    // with the server's. Row i still matches form_.parts[i], the index the part methods take.
    const video::VideoPart* server = video_ ? video_->partById(d.id) : nullptr;
    if (server && server->status == "processing") {
      r.subtitle = "转码中…";
      r.tone = Tone::amber;
    } else if (server && server->status == "failed") {
      r.subtitle = "转码失败:" + (server->error.empty() ? std::string("原因未知") : server->error);
      r.tone = Tone::red;
    } else if (server && server->status == "ready") {
      r.subtitle = models::vDuration(server->durationMs) + " · " + std::to_string(server->w) + "×" + std::to_string(server->h);
    }
    if (isLive && server) r.subtitle += server->live ? " · 线上" : " · 新加的,过审后上线";
    // Of three parts, P1 can only go down, P2 both ways and P3 only up.
    r.canUp = i > 0;
    r.canDown = i + 1 < form_.parts.size();
    rows.push_back(std::move(r));
  }
  return rows;
}

std::vector<std::pair<UploadRef, UploadRow>> UploadPageState::uploadRows() const {
  std::vector<std::pair<UploadRef, UploadRow>> rows;
  if (!vid_) return rows;
  for (const UploadRef& t : video::VideoUploads::instance().of(*vid_)) {
    // A finished transfer has no row of its own; its part appears in partRows() once
    // settleFinished() has read the video again.
    if (t->state == UploadState::done) continue;
    UploadRow r;
    r.title = t->name;
    r.progress = std::clamp(t->progress, 0.0, 1.0);
    const std::string p = video::uploadPercent(r.progress);
    switch (t->state) {
      case UploadState::uploading:
        r.status = "上传中 " + p;
        // The first try shows only the percentage; the note about an unstable network appears from
        // the second attempt on.
        if (t->attempts >= 2) r.status += "(网络不稳,第 " + std::to_string(t->attempts) + " 次)";
        r.tone = Tone::amber;
        r.canCancel = true;
        break;
      case UploadState::attaching:
        r.status = "传完了,正在挂到稿件上…";
        r.tone = Tone::amber;
        r.indeterminate = true;
        break;
      case UploadState::failed:
        r.status = t->error.value_or("上传失败");
        // value_or() covers a missing error only, so an error that is present but empty needs this
        // second fallback.
        if (r.status.empty()) r.status = "上传失败";
        r.tone = Tone::red;
        r.failed = true;
        break;
      default:
        break;
    }
    rows.emplace_back(t, std::move(r));
  }
  return rows;
}

Task<void> UploadPageState::renamePart(size_t i) {
  if (i >= form_.parts.size()) co_return;
  auto self = shared_from_this();
  // A copy, not a reference: form_ can be replaced while the dialog is open, which would leave a
  // reference dangling.
  const PartDraft draft = form_.parts[i];
  Task<std::optional<std::string>> asking = ui_.renamePart(draft.title);
  std::optional<std::string> text = co_await std::move(asking);
  if (!text || !mounted()) co_return;
  // The list may have changed while the dialog was open: rename the same part.
  auto it = std::find_if(form_.parts.begin(), form_.parts.end(), [&](const PartDraft& d) { return d.id == draft.id; });
  if (it == form_.parts.end()) co_return;
  *it = PartDraft{draft.id, upload_form::normalizeTitle(*text)};
  emit();
}

void UploadPageState::movePart(size_t i, int d) {
  // Signed arithmetic is needed so that moving part 0 up gives -1 and is refused; as size_t it
  // would wrap to a huge number.
  const long j = static_cast<long>(i) + d;
  if (i >= form_.parts.size() || j < 0 || j >= static_cast<long>(form_.parts.size())) return;
  PartDraft moved = form_.parts[i];
  form_.parts.erase(form_.parts.begin() + static_cast<long>(i));
  // j counts in the list without the moved part, which is right for both directions. With [A, B,
  // C], i = 0 and d = 1, erasing leaves [B, C] and inserting at 1 gives [B, A, C].
  form_.parts.insert(form_.parts.begin() + j, moved);
  emit();
}

Task<void> UploadPageState::deletePart(size_t i) {
  if (i >= form_.parts.size() || !vid_) co_return;
  auto self = shared_from_this();
  const PartDraft draft = form_.parts[i];
  const video::VideoPart* server = video_ ? video_->partById(draft.id) : nullptr;
  // Only this bool outlives the dialog. `server` points into video_, which adopt() may replace
  // during the wait, so it must not be used after it.
  const bool isLive = server && server->live;
  ConfirmAsk ask{"删掉「" + draft.title + "」?",
                 isLive ? "这一 P 在线上:删除算作改动,审核通过后才会从线上消失。" : "原片和转码结果一起清掉,不能恢复。",
                 "删除"};
  Task<bool> asking = ui_.confirm(std::move(ask));
  if (!co_await std::move(asking) || !mounted()) co_return;
  const std::string vid = *vid_;
  const int64_t id = draft.id;
  // Deletes by id, so a list that changed behind the dialog cannot make it hit another part.
  // Unlike renaming or moving, which wait in form_ for a save, this goes to the server at once.
  Task<void> guarded = guard([this, vid, id] { return deleteCall(vid, id); });
  co_await std::move(guarded);
}

Task<void> UploadPageState::deleteCall(std::string vid, int64_t id) {
  video::VideoApi api(root_);
  Task<CreatorVideo> call = api_shape::recordOf<CreatorVideo>(api.deletePart(vid, id));
  CreatorVideo copy = co_await std::move(call);
  // Merges instead of resetting, so unsaved edits elsewhere in the form are not thrown away by
  // deleting a part. An exception from the call is left to guard().
  if (mounted()) adopt(copy, false);
}

Task<void> UploadPageState::cancelUpload(UploadRef task) {
  auto self = shared_from_this();
  Task<bool> asking = ui_.confirm(ConfirmAsk{"不传这个视频了?", std::nullopt, "取消上传"});
  if (co_await std::move(asking)) video::VideoUploads::instance().cancel(task);
}

void UploadPageState::retryUpload(const UploadRef& task) { video::VideoUploads::instance().retry(task); }
void UploadPageState::dismissUpload(const UploadRef& task) { video::VideoUploads::instance().dismiss(task); }

// True lets the page close. A form without changes leaves unasked; choosing discard leaves and
// drops the local edits; choosing save leaves only if the save worked; any other answer stays.
Task<bool> UploadPageState::mayLeave() {
  if (!dirty()) co_return true;
  auto self = shared_from_this();
  const bool uploading = vid_ && video::VideoUploads::instance().busy(*vid_);
  std::string text = live() ? "不保存的话,这次改的内容会丢掉,线上那一版不受影响。"
                            : "不保存的话,这次填的内容会丢掉;草稿本身留在「创作中心」。";
  if (uploading) text += "\n视频会在后台接着传,传完自动挂到这个稿件上。";
  Task<LeaveAnswer> asking = ui_.leave(text, live() ? "保存改动" : "存草稿");
  const LeaveAnswer answer = co_await std::move(asking);
  if (!mounted()) co_return false;
  if (answer == LeaveAnswer::discard) co_return true;
  if (answer != LeaveAnswer::save) co_return false;
  // Quiet hides the toasts for success and for "no changes", while validation and server errors
  // are still shown.
  Task<bool> saving = save(true);
  const bool saved = co_await std::move(saving);
  co_return saved && mounted();
}

// ---- the details form

void UploadPageState::setTitle(const std::string& t) {
  // Setting the same text again causes no redraw, unless an error is showing that has to be
  // cleared. setDescription() and setSource() use the same test.
  if (form_.title == t && !errors_.contains("title")) return;
  form_.title = t;
  errors_.erase("title");
  emit();
}

void UploadPageState::setDescription(const std::string& t) {
  if (form_.description == t && !errors_.contains("description")) return;
  form_.description = t;
  errors_.erase("description");
  emit();
}

void UploadPageState::setSource(const std::string& t) {
  if (form_.sourceUrl == t && !errors_.contains("source")) return;
  form_.sourceUrl = t;
  errors_.erase("source");
  emit();
}

void UploadPageState::setZone(const std::string& key) {
  form_.zone = key;
  errors_.erase("zone");
  emit();
}

void UploadPageState::removeTag(const std::string& tag) {
  std::erase(form_.tags, tag);
  errors_.erase("tags");
  emit();
}

// False means the text was blank and nothing happened. True means it was handled, even if
// addTags() returned a message: the tags it gave back are stored and the message is shown beside
// them.
bool UploadPageState::commitTags(const std::string& text) {
  if (text::trim(text).empty()) return false;
  auto [message, tags] = upload_form::addTags(form_.tags, text);
  form_.tags = std::move(tags);
  if (message) errors_["tags"] = *message;
  else errors_.erase("tags");
  emit();
  return true;
}

void UploadPageState::setCopyright(const std::string& value) {
  form_.copyright = value;
  // Whether a source is required depends on this choice, so an old complaint about the source may
  // no longer apply.
  errors_.erase("source");
  emit();
}

void UploadPageState::chooseShop(const models::Merchant& m) {
  // The collaboration answer was given for one particular shop. Another shop clears it; tapping
  // the same shop again keeps it.
  if (!form_.shopId || *form_.shopId != m.id) form_.shopCollab.reset();
  form_.shopId = m.id;
  form_.shopName = m.name;
  errors_.erase("shop");
  emit();
}

void UploadPageState::clearShop() {
  form_.shopId.reset();
  form_.shopName.clear();
  form_.shopCollab.reset();
  errors_.erase("shop");
  emit();
}

void UploadPageState::setShopCollab(bool collab) {
  form_.shopCollab = collab;
  errors_.erase("shop");
  emit();
}

void UploadPageState::setVisibility(const std::string& v) {
  form_.visibility = v;
  emit();
}

void UploadPageState::setAllowDanmaku(bool on) {
  form_.allowDanmaku = on;
  emit();
}

void UploadPageState::setAllowComments(bool on) {
  form_.allowComments = on;
  emit();
}

void UploadPageState::clearSchedule() {
  form_.scheduledAt.reset();
  errors_.erase("schedule");
  emit();
}

Task<void> UploadPageState::pickSchedule() {
  auto self = shared_from_this();
  const WallTime now = kv_clock::now();
  // 2592000 seconds are 30 days of 86400 seconds, the limit scheduleNote() tells the user.
  const WallTime last = now + std::chrono::seconds(2592000);
  WallTime initial = form_.scheduledAt.value_or(now + std::chrono::hours(1));
  // A stored time may have passed since it was chosen; the picker then opens one hour from now, as
  // it does when no time is set.
  if (initial > last || initial < now) initial = now + std::chrono::hours(1);
  Task<std::optional<WallTime>> asking = ui_.pickDateTime(now, initial, last);
  const std::optional<WallTime> candidate = co_await std::move(asking);
  if (!candidate || !mounted()) co_return;
  // The clock is read again because the dialog may have been open for a while: a time six minutes
  // ahead at opening is only four minutes ahead after two minutes, and is judged as such.
  if (auto message = upload_form::checkSchedule(candidate, kv_clock::now())) {
    toast(*message);
    co_return;
  }
  form_.scheduledAt = candidate;
  errors_.erase("schedule");
  emit();
}

std::string UploadPageState::scheduleSubtitle() const {
  if (!form_.scheduledAt) return "审核通过后立即公开";
  return common::vDateTime(*form_.scheduledAt) + " 公开(审核通过后到点才公开)";
}

std::string UploadPageState::scheduleNote() const {
  if (video_ && video_->status() == "scheduled") return "已经审核通过,在等定时发布;关掉定时就是马上公开。";
  return "可以设在 5 分钟之后、30 天之内。";
}

std::string UploadPageState::copyrightHint() const {
  return form_.copyright == "repost" ? "转载要写明出处;别人最多给转载视频投 1 枚硬币"
                                     : "自己拍的、剪的;别人最多能投 2 枚硬币";
}

// Finds the picture for the chosen media id by trying the frames of ready parts, then the pending
// change's preview, then the video's current cover. With no choice made, the first frame found in
// form order stands in as the default.
CoverView UploadPageState::cover() const {
  CoverView out;
  if (video_)
    for (const PartDraft& d : form_.parts)
      if (const video::VideoPart* p = video_->partById(d.id); p && p->status == "ready")
        for (const Json& c : p->coverCandidates) out.candidates.push_back(c);
  const auto idOf = [](const Json& c) { return chat::lenient::_int(chat::lenient::at(c, "media_id")); };
  const auto urlOf = [](const Json& c) { return chat::lenient::_str(chat::lenient::at(c, "url")); };
  const std::optional<int64_t> m = form_.coverMediaId;
  std::string chosen;
  if (m) {
    for (const Json& c : out.candidates)
      if (idOf(c) == *m) {
        chosen = urlOf(c);
        break;
      }
    if (chosen.empty() && video_) {
      const auto& pending = video_->pending();
      // The pending preview is used only if that change sets this very media id; otherwise it
      // would show a different picture from the one chosen.
      if (pending && !pending->coverPreview.empty() && pending->fields.contains("cover_media_id") &&
          pending->fields["cover_media_id"] == *m)
        chosen = pending->coverPreview;
      else if (video_->coverMediaId() == m)
        chosen = video_->coverPreview();
    }
  }
  // Covers the time just after uploadCover(), when the id is known but no copy of the video offers
  // an address for it yet. Once one does, the address wins over the local bytes.
  if (coverBytes_ && m && chosen.empty()) {
    out.showBytes = true;
  } else if (!chosen.empty()) {
    out.url = chosen;
    out.key = "vmedia:" + std::to_string(*m);
  } else if (!m && !out.candidates.empty()) {
    out.url = urlOf(out.candidates.front());
    out.key = "vmedia:" + std::to_string(idOf(out.candidates.front()));
  }
  if (!m)
    out.hint = out.candidates.empty() ? "转码完成后可以从视频里选一帧;不选就用第一 P 的第一帧" : "没选的话用第一 P 的第一帧";
  else if (live())
    out.hint = m == video_->coverMediaId() ? "线上用的就是这张" : "换封面算改动,审核通过后才换上去";
  else
    out.hint = "封面过审前只有你自己看得到";
  return out;
}

void UploadPageState::chooseFrame(int64_t mediaId) {
  form_.coverMediaId = mediaId;
  // Drops an earlier uploaded image, which cover() would otherwise show if the chosen frame had no
  // address.
  coverBytes_.reset();
  emit();
}

Task<void> UploadPageState::uploadCover() {
  if (!vid_) co_return;
  auto self = shared_from_this();
  std::optional<PickedCover> picked;
  try {
    Task<std::optional<PickedCover>> picking = ui_.pickCover();
    picked = co_await std::move(picking);
  } catch (const PickerError& e) {
    toast(std::string("没能打开相册:") + e.what());
    co_return;
  } catch (...) {
    if (mounted()) onError(std::current_exception());
    co_return;
  }
  if (!picked || !mounted()) co_return;
  coverUploading_ = true;
  emit();
  try {
    video::VideoApi api(root_);
    // The request gets its own copy because the original bytes are kept and moved into coverBytes_
    // for display once the upload succeeds.
    std::vector<uint8_t> bytes = picked->bytes;
    std::string name = picked->name.empty() ? "cover.jpg" : picked->name;
    Task<Json> sending = api.uploadCover(std::move(bytes), std::move(name));
    Json media = co_await std::move(sending);
    if (mounted()) {
      coverBytes_ = std::move(picked->bytes);
      // Only the form changes here; the video takes the new cover when the user saves or submits.
      form_.coverMediaId = chat::lenient::_int(chat::lenient::at(media, "id"));
    }
  } catch (...) {
    if (mounted()) onError(std::current_exception());
  }
  if (!mounted()) co_return;
  coverUploading_ = false;
  emit();
}

Task<void> UploadPageState::loadZones() {
  auto self = shared_from_this();
  ApiClient scoped = root_.within(cancelScope());
  video::VideoApi api(scoped);
  try {
    Task<std::vector<Json>> call = api.zones();
    std::vector<Json> items = co_await std::move(call);
    if (!mounted() || items.empty()) co_return;
    std::vector<Zone> zones;
    for (const Json& z : items)
      zones.push_back({chat::lenient::_str(chat::lenient::at(z, "zone")), chat::lenient::_str(chat::lenient::at(z, "name"))});
    // The new list is built completely before it replaces the old one, so an exception halfway
    // leaves the previous zones untouched.
    zones_ = std::move(zones);
    emit();
  } catch (...) {
    // The built-in zones stay.
  }
}

Task<void> UploadPageState::lookupShopName(int64_t id) {
  auto self = shared_from_this();
  ApiClient scoped = root_.within(cancelScope());
  try {
    Task<models::Merchant> call = scoped.merchantDetail(id);
    models::Merchant m = co_await std::move(call);
    // The user may have picked another shop or removed it during the lookup; without the id test
    // the late name would label the wrong shop.
    if (!mounted() || form_.shopId != id) co_return;
    form_.shopName = m.name;
    emit();
  } catch (...) {
    // The entry keeps "店铺 #" and the id.
  }
}

// ---- status card, bottom bar, save and submit

std::vector<video::CreatorTag> UploadPageState::tags() const {
  return video_ ? creator_models::creatorTags(*video_) : std::vector<video::CreatorTag>{};
}

bool UploadPageState::canDiscard() const {
  return video_ && video_->pending() && video_->pending()->state != "reviewing" && !removed();
}

// The conditions are not exclusive, so lines add up: a live video whose pending change is in
// review gets the general notice, the summary of the change and the line saying its content is
// locked. Empty texts are dropped by put().
std::vector<CardLine> UploadPageState::cardLines() const {
  std::vector<CardLine> lines;
  if (!video_) return lines;
  const auto put = [&](std::string text, Tone tone = Tone::secondary) {
    if (!text.empty()) lines.push_back({std::move(text), tone});
  };
  for (const video::CreatorTag& t : tags())
    if (!t.detail.empty()) put(t.label + ":" + t.detail, t.tone == video::CreatorTone::bad ? Tone::red : Tone::secondary);
  const std::string status = video_->status();
  if (status == "removed") put("稿件已下架,不能修改;有异议可以在创作中心申诉。");
  if (live()) {
    put("改动要重新审核,审核期间线上仍是旧版。可见性、弹幕和评论开关改了立即生效。");
    if (video_->pending()) put(creator_models::pendingSummary(*video_->pending()));
  }
  if (status == "processing" || status == "reviewing") put("稿件正在转码 / 审核,内容暂时不能改;可见性、弹幕和评论开关可以改。");
  if (status == "rejected" || status == "failed") put("改好之后重新提交就行;觉得判错了也可以在创作中心申诉。");
  if (video_->pending() && video_->pending()->busy() && status != "removed") put("改动正在转码 / 审核,内容暂时不能改。");
  return lines;
}

std::optional<BottomBar> UploadPageState::bottomBar() const {
  // No bar until the first copy has loaded, and none for a removed video.
  if (!video_ || removed()) return std::nullopt;
  BottomBar bar;
  // A locked video has a single button for the settings that may still change, enabled only when
  // there is something to save.
  if (locked()) {
    bar.single = true;
    bar.saveLabel = "保存设置";
    bar.saveEnabled = !busy_ && dirty();
    return bar;
  }
  const bool uploading = vid_ && video::VideoUploads::instance().busy(*vid_);
  bar.saveLabel = live() ? "保存" : "存草稿";
  bar.saveEnabled = !busy_;
  bar.submitLabel = busy_ ? "处理中…" : uploading ? "等上传完…" : live() ? "提交改动" : "提交审核";
  // Uploads hold back submitting but not saving. submit() tests for them again, since one may
  // start after the bar was drawn.
  bar.submitEnabled = !busy_ && !uploading;
  return bar;
}

Task<bool> UploadPageState::save(bool quiet) {
  if (!vid_ || !base_) co_return false;
  auto self = shared_from_this();
  errors_ = upload_form::validateForm(form_, *base_, kv_clock::now(), false, withSchedule());
  emit();
  if (!errors_.empty()) {
    toast(firstMessage(errors_));
    co_return false;
  }
  Json body = diff();
  // Nothing to send counts as success, so mayLeave() can close the page after it.
  if (body.empty()) {
    if (!quiet) toast("没有改动");
    co_return true;
  }
  busy_ = true;
  emit();
  const std::string vid = *vid_;
  try {
    video::VideoApi api(root_);
    Task<CreatorVideo> call = api_shape::recordOf<CreatorVideo>(api.patchVideo(vid, std::move(body)));
    CreatorVideo copy = co_await std::move(call);
    // The server accepted the change, so the answer is true even though there is no page left to
    // update.
    if (!mounted()) co_return true;
    adopt(copy, true);
    if (!quiet) toast(live() && pendingState(*video_) == "editing" ? "改动已保存,提交之后才会送审" : "已保存");
  } catch (...) {
    if (!mounted()) co_return false;
    onError(std::current_exception());
    busy_ = false;
    emit();
    co_return false;
  }
  busy_ = false;
  emit();
  co_return true;
}

// Saves the fields first and then asks for review, because the submit call carries only the
// video's id and so works on what the server has stored. Running uploads, failed parts and
// validation errors stop it before anything is sent.
Task<void> UploadPageState::submit() {
  if (!video_ || !vid_ || !base_) co_return;
  auto self = shared_from_this();
  const std::string vid = *vid_;
  if (video::VideoUploads::instance().busy(vid)) {
    toast("还有分 P 在上传,传完再提交");
    co_return;
  }
  for (const PartDraft& d : form_.parts)
    if (const video::VideoPart* p = video_->partById(d.id); p && p->status == "failed") {
      toast("「" + d.title + "」转码失败,删掉重新上传后再提交");
      co_return;
    }
  errors_ = upload_form::validateForm(form_, *base_, kv_clock::now(), true, withSchedule());
  emit();
  if (!errors_.empty()) {
    toast(firstMessage(errors_));
    co_return;
  }
  busy_ = true;
  emit();
  try {
    video::VideoApi api(root_);
    Json body = diff();
    const bool changedFields = !body.empty();
    CreatorVideo current = *video_;
    if (changedFields) {
      Task<CreatorVideo> patching = api_shape::recordOf<CreatorVideo>(api.patchVideo(vid, std::move(body)));
      current = co_await std::move(patching);
      // Adopted before the second request, so that if submitting fails, base_ already matches what
      // the server stored and a retry does not send the same fields again.
      if (mounted()) adopt(current, true);
    }
    // A video that is not live goes to review in any case. A live one goes only if a change is
    // waiting in "editing"; visibility and the switches take effect without review and leave
    // nothing to submit.
    if (!current.isLive() || pendingState(current) == "editing") {
      Task<CreatorVideo> submitting = api_shape::recordOf<CreatorVideo>(api.submit(vid));
      CreatorVideo after = co_await std::move(submitting);
      if (!mounted()) co_return;
      adopt(after, true);
      const bool processing = after.status() == "processing" || pendingState(after) == "processing";
      // This branch returns early and skips the reset at the end of the method, so the flag has to
      // be cleared here.
      busy_ = false;
      if (ui_.toastAndPop)
        ui_.toastAndPop(processing ? "已提交,转码完成后自动进入审核"
                                   : "已提交审核,结果会在「互动消息 → 系统通知」里告诉你");
      co_return;
    }
    if (!mounted()) co_return;
    // Nothing was sent and nothing waits for review, so the page stays open and only explains why.
    if (!changedFields) {
      toast(pendingState(current) == "rejected" ? "这次改动被驳回了:改一改再提交,或者去创作中心申诉" : "没有改动");
    } else {
      busy_ = false;
      if (ui_.toastAndPop) ui_.toastAndPop("已保存,可见性和弹幕、评论开关已经生效");
      co_return;
    }
  } catch (...) {
    if (mounted()) onError(std::current_exception());
  }
  if (!mounted()) co_return;
  busy_ = false;
  emit();
}

// Drops the pending change on the server, unlike the discard answer in mayLeave(), which only
// forgets local edits.
Task<void> UploadPageState::discard() {
  if (!vid_) co_return;
  auto self = shared_from_this();
  Task<bool> asking = ui_.confirm(
      ConfirmAsk{"放弃这次改动?", "线上那一版不受影响;为这次改动新传的分 P 会一起删掉。", "放弃改动"});
  if (!co_await std::move(asking) || !mounted()) co_return;
  const std::string vid = *vid_;
  Task<void> guarded = guard([this, vid] { return discardCall(vid); });
  co_await std::move(guarded);
}

Task<void> UploadPageState::discardCall(std::string vid) {
  video::VideoApi api(root_);
  Task<CreatorVideo> call = api_shape::recordOf<CreatorVideo>(api.discardChanges(vid));
  CreatorVideo copy = co_await std::move(call);
  if (!mounted()) co_return;
  // The local image belonged to the dropped change. It is cleared before adopt() emits, so the
  // redraw does not show it again.
  coverBytes_.reset();
  adopt(copy, true);
  toast("改动已放弃");
}

// ---- the shop search

ShopSearch::~ShopSearch() { close(); }

void ShopSearch::close() {
  debounce_.cancel();
  unmount();
}

void ShopSearch::typed(const std::string& text) {
  // Each keystroke replaces the waiting timer, so a request goes out only after typing has paused
  // for kDebounce.
  debounce_.cancel();
  debounce_ = timer::after(kDebounce, [this, text] { detach(search(text)); }, cancelScope());
}

Task<void> ShopSearch::search(std::string text) {
  auto self = shared_from_this();
  // A direct call may come while a delayed one is still waiting; cancelling it avoids searching
  // again for older text.
  debounce_.cancel();
  const std::string q = text::trim(text);
  // Numbers the searches so that only the newest may write results. If search 1 answers after
  // search 2 has started, 1 no longer equals generation_ and its answer, or its failure, is
  // dropped. Blank text takes a number too, so clearing the field also voids a running search.
  const uint64_t g = ++generation_;
  if (q.empty()) {
    // No results at all is different from an empty list: unset means nothing was searched, empty
    // means nothing was found.
    results_.reset();
    searching_ = false;
    changed.emit();
    co_return;
  }
  searching_ = true;
  error_.reset();
  changed.emit();
  ApiClient scoped = root_.within(cancelScope());
  try {
    Task<std::vector<models::Merchant>> call = scoped.searchMerchants(q);
    std::vector<models::Merchant> found = co_await std::move(call);
    if (!mounted() || g != generation_) co_return;
    if (found.size() > kMaxResults) found.resize(kMaxResults);
    results_ = std::move(found);
  } catch (...) {
    if (!mounted() || g != generation_) co_return;
    error_ = common::videoErrorText(std::current_exception());
  }
  // Only the newest search gets this far, so an outdated one cannot switch the spinner off while
  // its successor is still running.
  searching_ = false;
  changed.emit();
}

}  // namespace upload_page
