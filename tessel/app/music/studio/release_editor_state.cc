/*
 * Holds the logic behind the release editor and the track form as coroutines over MusicApi,
 * reporting back through the changed signal and a toast callback. Editor actions mostly run
 * through call(): busy on, request, markChanged, load(), busy off. load() replaces the release and
 * re-arms the transcoding poll, which calls load() again. Each coroutine holds a shared pointer to
 * its own state and checks mounted() after an await before touching it, since the page may close
 * meanwhile. The free functions turn sizes, credits and track fields into text or lists and keep
 * no state.
 */
#include "app/music/studio/release_editor_state.h"

#include <algorithm>
#include <cmath>

#include "app/music/api.h"
#include "app/music/studio/studio_rules.h"
#include "runtime/cancel_scope.h"
#include "runtime/text.h"
#include "shared/common/common_text.h"
#include "shared/models/media_records.h"
#include "shared/service/evidence_photo.h"

namespace music {

namespace {

// Lets requests with different reply types all fit the Task<void> that call() takes. The task is
// taken by value so this coroutine's frame owns it, and an exception passes through to call().
template <class T>
Task<void> dropValue(Task<T> t) {
  co_await std::move(t);
}

// The separator goes in only once something is written, so an empty first part leaves no leading
// separator.
std::string joined(const std::vector<std::string>& parts, const std::string& sep) {
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : sep) + p;
  return out;
}

// A reply without an id hands intOf a null Json instead of indexing a missing key.
Json coverBody(const Json& reply) {
  Json body = Json::object();
  body["cover_media_id"] = intOf(reply.contains("id") ? reply["id"] : Json());
  return body;
}

Json infoBody(const std::string& title, const std::string& description) {
  Json body = Json::object();
  body["title"] = text::trim(title);
  body["description"] = text::trim(description);
  return body;
}

// Gives save(), which is not a coroutine, a finished answer in the Task<bool> form its callers
// await.
Task<bool> ready(bool v) { co_return v; }

}  // namespace

// A file of exactly kMaxSize passes. The size in the message is rounded to whole MiB: 250.5 MiB
// reads as 251MB.
std::optional<std::string> audioSizeRefusal(int64_t bytes) {
  if (bytes <= MusicUploads::kMaxSize) return std::nullopt;
  const auto mib = std::llround(static_cast<double>(bytes) / 1024.0 / 1024.0);
  return "单首最大 200MB,这个文件有 " + std::to_string(mib) + "MB";
}

// "live.take2.mp3" gives "live.take2"; a name without a dot comes back whole.
std::string titleFromFileName(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// Decides whether schedulePoll() keeps going, so a status other than these two, "failed" included,
// counts as settled.
bool transcoding(const MTrack& t) { return t.transcodeStatus == "pending" || t.transcodeStatus == "processing"; }

// Parts that don't apply are left out rather than shown empty: a duration of 0 adds nothing, and a
// failed track adds its reason only if there is one. A queued track with lyrics and neither
// duration nor declaration reads "排队中 · 有歌词".
std::string trackSubtitle(const MTrack& t) {
  std::vector<std::string> parts;
  if (t.durationMs > 0) parts.push_back(models::vDuration(t.durationMs));
  if (t.transcodeStatus == "pending") parts.emplace_back("排队中");
  if (t.transcodeStatus == "processing") parts.emplace_back("转码中");
  if (t.transcodeStatus == "failed") {
    parts.emplace_back("转码失败");
    if (!t.failReason.empty()) parts.push_back(t.failReason);
  }
  if (!t.declaration.empty()) parts.push_back(models::mDeclarationName(t.declaration));
  if (!t.lyricsKind.empty() && t.lyricsKind != "none") parts.emplace_back("有歌词");
  return joined(parts, " · ");
}

// Works on bytes: "、" takes several in UTF-8, so it is compared as a substring and skipped by its
// full length, while "," and "/" are single bytes. Near the end substr just returns a shorter view
// that can't match. "A、 B,/C" gives A, B, C.
std::vector<std::string> splitCredits(std::string_view field) {
  static constexpr std::string_view kIdeographicComma = "、";
  std::vector<std::string> out;
  std::string piece;
  auto flush = [&] {
    std::string name = text::trim(piece);
    if (!name.empty()) out.push_back(std::move(name));
    piece.clear();
  };
  for (size_t i = 0; i < field.size();) {
    if (field.substr(i, kIdeographicComma.size()) == kIdeographicComma) {
      flush();
      i += kIdeographicComma.size();
    } else if (field[i] == ',' || field[i] == '/') {
      flush();
      ++i;
    } else {
      piece += field[i++];
    }
  }
  // The last name has no separator after it, so it is still in piece here.
  flush();
  return out;
}

// Surrounding spaces don't count and exactly 10 units pass. A character outside the basic plane,
// such as most emoji, counts as two.
std::optional<std::string> appealRefusal(std::string_view typed) {
  if (text::utf16Length(text::trim(typed)) < 10) return std::string("把理由说清楚一点(至少 10 个字)");
  return std::nullopt;
}

// An entry that isn't a string is shown as its JSON text, so the number 7 becomes "7" instead of
// throwing.
std::string creditField(const Json& credits, const std::string& role) {
  if (!credits.is_object()) return "";
  const auto it = credits.find(role);
  if (it == credits.end() || !it->is_array()) return "";
  std::vector<std::string> names;
  for (const Json& n : *it) names.push_back(n.is_string() ? n.get<std::string>() : n.dump());
  return joined(names, "、");
}

// ---- the release editor

ReleaseEditorState::ReleaseEditorState(MusicApi& api, MusicUploads& uploads, std::optional<std::string> id)
    : releaseId(std::move(id)), api_(api), uploads_(uploads) {}

void ReleaseEditorState::say(const std::string& text) const {
  if (mounted() && toast) toast(text);
}

void ReleaseEditorState::sayError(std::exception_ptr e) const { say(common::videoErrorText(std::move(e))); }

// onChanged runs on each call, not only the first time edited turns true.
void ReleaseEditorState::markChanged() {
  edited = true;
  if (onChanged) onChanged();
}

void ReleaseEditorState::start() {
  auto self = std::static_pointer_cast<ReleaseEditorState>(shared_from_this());
  // The state comes in as a parameter, not a capture: the lambda object is a temporary that is
  // gone after this statement, while parameters live in the coroutine's frame until it ends.
  detach([](std::shared_ptr<ReleaseEditorState> s) -> Task<void> {
    try {
      Task<std::vector<MGenre>> loading = s->api_.genres();
      std::vector<MGenre> got = co_await std::move(loading);
      if (!s->mounted()) co_return;
      s->genres = std::move(got);
      s->changed.emit();
    } catch (...) {
      // The genre row stays empty; the form then cannot pass its genre rule.
    }
  }(self));
  // Runs beside the genre request; neither waits for the other, so changed may fire for them in
  // either order.
  if (releaseId) detach(load());
}

// Failures are caught here and kept in loadError, so callers that await a reload don't see them as
// exceptions.
Task<void> ReleaseEditorState::load() {
  if (!releaseId) co_return;
  auto self = std::static_pointer_cast<ReleaseEditorState>(shared_from_this());
  std::exception_ptr failure;
  try {
    Task<MRelease> loading = api_.studioRelease(*releaseId);
    MRelease got = co_await std::move(loading);
    if (!mounted()) co_return;
    release = std::move(got);
    loadError = nullptr;
    ++loads;
    changed.emit();
    schedulePoll();
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!mounted()) co_return;
  // A release on screen stays; the error shows only before the first load.
  loadError = failure;
  changed.emit();
}

// Cancelling first keeps at most one timer pending, however many loads overlap. Each successful
// load comes back here, so polling goes on until no track is pending or processing. The timer
// holds the state weakly and so doesn't keep a closed page's state alive.
void ReleaseEditorState::schedulePoll() {
  pollTimer_.cancel();
  if (!release || std::none_of(release->tracks.begin(), release->tracks.end(),
                               [](const TrackRef& t) { return t && transcoding(*t); }))
    return;
  std::weak_ptr<ReleaseEditorState> weak = std::static_pointer_cast<ReleaseEditorState>(shared_from_this());
  pollTimer_ = timer::after(
      std::chrono::seconds(5),
      [weak] {
        if (auto s = weak.lock(); s && s->mounted()) detach(s->load());
      },
      cancelScope());
}

// Rules are checked before busy is set, so a refusal sends nothing. Kind, genre and language come
// from the state's fields, the two texts from the caller.
Task<void> ReleaseEditorState::create(std::string title, std::string description) {
  if (auto message = validateReleaseInfo({.genre = genre, .language = language, .title = title})) {
    say(*message);
    co_return;
  }
  auto self = std::static_pointer_cast<ReleaseEditorState>(shared_from_this());
  busy = true;
  changed.emit();
  try {
    Task<MRelease> creating = api_.createRelease(text::trim(title), kind, genre, language, text::trim(description));
    MRelease made = co_await std::move(creating);
    if (mounted()) {
      // Both are set before markChanged() so that a listener already finds the new draft. No load
      // follows, as the reply is the release itself.
      releaseId = made.rid;
      release = std::move(made);
      markChanged();
    }
  } catch (...) {
    sayError(std::current_exception());
  }
  if (!mounted()) co_return;
  busy = false;
  changed.emit();
}

std::vector<std::string> ReleaseEditorState::problems() const {
  return release ? releaseSubmitProblems(*release) : std::vector<std::string>{};
}

// The count is added only while the release is editable: two open problems give "提交审核(还差 2 项)".
// Before a release is loaded the status is empty and the plain submit label results.
std::string ReleaseEditorState::actionLabel() const {
  const std::string status = release ? release->status : "";
  if (status == "reviewing") return "撤回提交";
  if (status == "published") return "下架";
  if (status == "removed") return "";
  std::string label = "提交审核";
  const size_t n = editable() ? problems().size() : 0;
  if (n > 0) label += "(还差 " + std::to_string(n) + " 项)";
  return label;
}

bool ReleaseEditorState::appealButton() const { return release && release->status == "removed" && release->canAppeal; }

// The result tells whether the action itself succeeded; a failed reload doesn't change it, and
// neither does the page closing meanwhile. After a failed action there is no markChanged() and no
// reload. The actions passed in capture a raw this, which self keeps valid while they run, and
// busy stays on through the reload so buttons don't act on the old release.
Task<bool> ReleaseEditorState::call(std::function<Task<void>()> action) {
  auto self = std::static_pointer_cast<ReleaseEditorState>(shared_from_this());
  busy = true;
  changed.emit();
  bool ok = false;
  try {
    Task<void> running = action();
    co_await std::move(running);
    ok = true;
  } catch (...) {
    sayError(std::current_exception());
  }
  if (!mounted()) co_return ok;
  if (ok) {
    markChanged();
    Task<void> reloading = load();
    co_await std::move(reloading);
  }
  if (mounted()) {
    busy = false;
    changed.emit();
  }
  co_return ok;
}

// The id is copied into the closure, which call() keeps in its frame until the request ends. The
// wrappers below work the same way.
Task<bool> ReleaseEditorState::submit() {
  return call([this, rid = releaseId.value_or("")] { return dropValue(api_.submitRelease(rid)); });
}
Task<bool> ReleaseEditorState::cancelSubmit() {
  return call([this, rid = releaseId.value_or("")] { return dropValue(api_.cancelSubmit(rid)); });
}
Task<bool> ReleaseEditorState::withdraw() {
  return call([this, rid = releaseId.value_or("")] { return dropValue(api_.withdrawRelease(rid)); });
}
Task<bool> ReleaseEditorState::deleteTrack(std::string tid) {
  return call([this, tid = std::move(tid)] { return dropValue(api_.deleteTrack(tid)); });
}
Task<bool> ReleaseEditorState::editInfo(std::string title, std::string description) {
  Json body = infoBody(title, description);
  return call([this, rid = releaseId.value_or(""), body = std::move(body)] { return dropValue(api_.patchRelease(rid, body)); });
}

// The minimum length isn't checked here; appealRefusal() has to be asked first.
Task<bool> ReleaseEditorState::appeal(std::string text) {
  auto self = std::static_pointer_cast<ReleaseEditorState>(shared_from_this());
  Task<bool> appealing =
      call([this, rid = releaseId.value_or(""), t = text::trim(text)] { return dropValue(api_.appeal(rid, t)); });
  const bool ok = co_await std::move(appealing);
  // call() has already shown the error when ok is false, so only success needs a message, and it
  // comes after the reload.
  if (ok) say("申诉已提交,会换一位管理员复核");
  co_return ok;
}

// Indices outside the list and a drop on the same place are ignored without a request. Unlike the
// other actions this one doesn't set busy.
Task<void> ReleaseEditorState::reorder(int from, int to) {
  if (!release || from == to) co_return;
  Tracks& ts = release->tracks;
  const int n = static_cast<int>(ts.size());
  if (from < 0 || to < 0 || from >= n || to >= n) co_return;
  auto self = std::static_pointer_cast<ReleaseEditorState>(shared_from_this());
  TrackRef moved = ts[static_cast<size_t>(from)];
  ts.erase(ts.begin() + from);
  // to is the final index, counted after the removal: moving 0 to 2 in A B C D leaves B C D, then
  // B C A D. As to is at most n - 1, the insert lands at the end at the latest.
  ts.insert(ts.begin() + to, moved);
  changed.emit();
  // The ids are collected before the await because a poll's load() may replace release meanwhile,
  // leaving ts dangling.
  std::vector<std::string> tids;
  for (const TrackRef& t : ts) tids.push_back(t ? t->tid : "");
  std::exception_ptr failure;
  try {
    Task<Json> ordering = api_.orderTracks(releaseId.value_or(""), std::move(tids));
    co_await std::move(ordering);
    if (mounted()) markChanged();
    co_return;
  } catch (...) {
    // The error is carried out of the handler because co_await isn't allowed inside a catch block,
    // and the reload that brings back the server's order has to be awaited.
    failure = std::current_exception();
  }
  if (!mounted()) co_return;
  sayError(failure);
  Task<void> reloading = load();
  co_await std::move(reloading);
}

// Three steps in a row: convert, upload, then point the release at the uploaded image's id.
// Closing the page between steps stops the rest, and an exception in any of them skips to the
// toast, without a reload.
Task<void> ReleaseEditorState::changeCover(std::string path) {
  auto self = std::static_pointer_cast<ReleaseEditorState>(shared_from_this());
  busy = true;
  changed.emit();
  try {
    Task<evidence_photo::Jpeg> reading = evidence_photo::readJpeg(path, 1400, 88);
    evidence_photo::Jpeg jpeg = co_await std::move(reading);
    if (!mounted()) co_return;
    Task<Json> uploading = api_.uploadReleaseCover(std::move(jpeg.bytes), evidence_photo::jpegName(path));
    const Json reply = co_await std::move(uploading);
    if (!mounted()) co_return;
    Task<MRelease> patching = api_.patchRelease(releaseId.value_or(""), coverBody(reply));
    co_await std::move(patching);
    if (!mounted()) co_return;
    markChanged();
    Task<void> reloading = load();
    co_await std::move(reloading);
  } catch (...) {
    sayError(std::current_exception());
  }
  if (!mounted()) co_return;
  busy = false;
  changed.emit();
}

// No reload follows, since there is nothing left to load. The answer is true even if the page
// closed during the request, but markChanged() is then skipped.
Task<bool> ReleaseEditorState::deleteRelease() {
  auto self = std::static_pointer_cast<ReleaseEditorState>(shared_from_this());
  try {
    Task<Json> deleting = api_.deleteRelease(releaseId.value_or(""));
    co_await std::move(deleting);
    if (mounted()) markChanged();
    co_return true;
  } catch (...) {
    sayError(std::current_exception());
  }
  co_return false;
}

std::function<void()> ReleaseEditorState::reloader() {
  std::weak_ptr<ReleaseEditorState> weak = std::static_pointer_cast<ReleaseEditorState>(shared_from_this());
  return [weak] {
    if (auto s = weak.lock(); s && s->mounted()) detach(s->load());
  };
}

// The release counts as changed once the file is queued, not when the upload ends; the new track
// appears through the reload in onDone.
void ReleaseEditorState::addTrack(PickedAudio file, int64_t size, std::string declaration, std::string title) {
  uploads_.start(releaseId.value_or(""), std::move(file), size,
                 {.declaration = std::move(declaration), .onDone = reloader(), .title = std::move(title)});
  markChanged();
  changed.emit();
}

// ---- the track edit page

TrackEditState::TrackEditState(MusicApi& api, MTrack t, bool canEdit)
    : track(std::move(t)), editable(canEdit), api_(api) {
  // The fields are working copies; track stays as it was opened.
  title = track.title;
  lyrics = track.lyrics;
  // credits[i] belongs to kCreditRoles[i], and body() reads them back by the same index, so the
  // two must keep the same order and size.
  for (size_t i = 0; i < kCreditRoles.size(); ++i) credits[i] = creditField(track.credits, kCreditRoles[i].key);
  isExplicit = track.isExplicit;
  declaration = track.declaration.empty() ? "original" : track.declaration;
}

// Each role is sent, an emptied field as an empty list rather than a missing key. The title is
// trimmed but lyrics go out exactly as typed.
Json TrackEditState::body() const {
  Json names = Json::object();
  for (size_t i = 0; i < kCreditRoles.size(); ++i) {
    Json list = Json::array();
    // The range-for keeps the returned vector alive for the whole loop, so its strings can be
    // moved out.
    for (std::string& n : splitCredits(credits[i])) list.push_back(std::move(n));
    names[kCreditRoles[i].key] = std::move(list);
  }
  Json out = Json::object();
  out["title"] = text::trim(title);
  out["lyrics"] = lyrics;
  out["explicit"] = isExplicit;
  out["declaration"] = declaration;
  out["credits"] = std::move(names);
  return out;
}

std::string TrackEditState::failLine() const {
  if (track.transcodeStatus != "failed") return "";
  return "转码失败:" + (track.failReason.empty() ? std::string("文件可能损坏或格式不对") : track.failReason) +
         "。删了重传一次。";
}

// Not a coroutine, so the check and the body are done at the call itself; text typed while the
// request runs isn't part of it. titleError is assigned each time, which also clears an earlier
// message.
Task<bool> TrackEditState::save() {
  titleError = validateTrackTitle(title);
  changed.emit();
  if (titleError) return ready(false);
  saving = true;
  changed.emit();
  return send(body());
}

// saving is reset before the rethrow so the form can be used again when the caller handles the
// error.
Task<bool> TrackEditState::send(Json body) {
  auto self = shared_from_this();
  try {
    Task<MTrack> saving_ = api_.patchTrack(track.tid, std::move(body));
    co_await std::move(saving_);
  } catch (...) {
    if (mounted()) {
      saving = false;
      changed.emit();
    }
    throw;
  }
  if (mounted()) {
    saving = false;
    changed.emit();
  }
  // False here means the page closed during the request, not that the server refused; a refusal is
  // thrown.
  co_return mounted();
}

}  // namespace music
