/*
 * Holds the rules and the live state behind a creator's page of one upload, without any widgets.
 * The free functions turn a record into what is displayed: actions, time line, part lines, pending
 * card and review rows. CreatorVideoState loads the record and its figures, follows user events
 * and running uploads between open() and close(), and emits a change for the page to redraw.
 * Discarding, deleting and appealing first ask through the page's callbacks, then run under act(),
 * which keeps the busy flag and reports errors. Its coroutines hold the object themselves and
 * check mounted() after waiting, since the page may close meanwhile.
 */
#include "app/video/creator/creator_video_state.h"

#include <algorithm>

#include "app/video/api.h"
#include "app/video/creator/video_uploads.h"
#include "runtime/text.h"
#include "shared/client/api_client.h"
#include "shared/client/api_config.h"
#include "shared/client/api_shape.h"
#include "shared/client/kv_gather.h"
#include "shared/client/user_events.h"
#include "shared/common/common_text.h"
#include "shared/models/chat_lenient.h"

namespace creator_video {

namespace lenient = chat::lenient;

// The order is shared: totals() follows it, and the page matches numbers to labels by index. Each
// key is also the field name read from the totals and from each day of the reply, so a changed key
// reads a different field.
const std::vector<Metric>& metrics() {
  static const std::vector<Metric> m = {{"views", "播放"},    {"likes", "点赞"},   {"coins", "硬币"},
                                        {"favorites", "收藏"}, {"comments", "评论"}, {"danmaku", "弹幕"},
                                        {"shares", "分享"}};
  return m;
}

// An unknown key is returned as its own label.
std::string metricLabel(const std::string& key) {
  for (const Metric& m : metrics())
    if (m.key == key) return m.label;
  return key;
}

Tone toneOf(video::CreatorTone t) {
  switch (t) {
    case video::CreatorTone::busy:
      return Tone::amber;
    case video::CreatorTone::good:
      return Tone::green;
    case video::CreatorTone::bad:
      return Tone::red;
    default:
      return Tone::secondary;
  }
}

// Counts characters, not bytes, after trimming: four Chinese characters take 12 bytes in UTF-8 and
// are still refused, and padding with spaces does not help. None means the text is accepted.
std::optional<std::string> appealCheck(const std::string& text) {
  if (text::codePointLength(text::trim(text)) < 5) return "申诉理由至少写 5 个字";
  return std::nullopt;
}

// The order here is the order of the buttons. Deleting is offered in every status, editing in all
// but "removed"; a live upload with an empty link can be watched but not copied.
std::vector<Action> actionsOf(const CreatorVideo& v) {
  std::vector<Action> out;
  if (v.status() != "removed") out.push_back(Action::edit);
  if (v.isLive()) out.push_back(Action::watch);
  if (v.isLive() && !v.link().empty()) out.push_back(Action::copyLink);
  if (v.appealTarget()) out.push_back(Action::appeal);
  out.push_back(Action::remove);
  return out;
}

std::string shareLink(const CreatorVideo& v) {
  const std::string link = v.link();
  // A link starting with a slash is a path on the site and needs the web origin in front to be
  // useful outside the app; any other link, even an empty one, is returned as it is.
  return link.starts_with("/") ? api_config::webOrigin() + link : link;
}

// Uses the latest stage known: published, else submitted, else created, and none if all are
// missing. Pieces are joined only between each other, so a record without dates starts with its
// zone. Public visibility is not mentioned.
std::string timeLine(const CreatorVideo& v) {
  std::vector<std::string> pieces;
  if (v.card().publishedAt) pieces.push_back("发布于 " + common::vDateTime(*v.card().publishedAt));
  else if (auto s = v.submittedAt()) pieces.push_back("提交于 " + common::vDateTime(*s));
  else if (auto c = v.createdAt()) pieces.push_back("创建于 " + common::vDateTime(*c));
  if (!v.card().zoneName.empty()) pieces.push_back(v.card().zoneName);
  if (v.visibility() == "unlisted") pieces.push_back("不公开");
  else if (v.visibility() == "private") pieces.push_back("私密");
  std::string out;
  for (const std::string& p : pieces) out += (out.empty() ? "" : " · ") + p;
  return out;
}

// The badge counts positions, not ids: index 0 is "P1". An index past the end throws, as at()
// checks it.
PartLine partLine(const CreatorVideo& v, size_t i) {
  const video::VideoPart& p = v.parts().at(i);
  PartLine line;
  line.badge = "P" + std::to_string(i + 1);
  line.title = p.title.empty() ? "未命名" : p.title;
  if (p.status == "processing") {
    line.subtitle = "转码中…";
    line.tone = Tone::amber;
  } else if (p.status == "failed") {
    line.subtitle = "转码失败:" + (p.error.empty() ? std::string("原因未知") : p.error);
    line.tone = Tone::red;
  } else {
    line.subtitle = models::vDuration(p.durationMs) + " · " + std::to_string(p.w) + "×" + std::to_string(p.h);
  }
  if (v.isLive()) {
    const auto& ids = v.versionPartIds();
    // Compares the part with those of the current version. With version ids 5 and 6, a live part 7
    // is online but dropped by the pending change, so it is marked as going offline after
    // approval. A part not yet live is marked as new, whether it is listed or not.
    const bool inVersion = std::find(ids.begin(), ids.end(), p.id) != ids.end();
    if (!p.live) line.subtitle += " · 新加的,过审后上线";
    else line.subtitle += inVersion ? " · 线上" : " · 线上(改动里删掉了,过审后下线)";
  }
  return line;
}

std::optional<PendingCard> pendingCard(const CreatorVideo& v) {
  if (!v.pending()) return std::nullopt;
  const video::PendingChange& c = *v.pending();
  PendingCard card;
  card.title = "这次改动:" + (c.stateLabel.empty() ? c.state : c.stateLabel);
  card.summary = creator_models::pendingSummary(c);
  // A change still being edited shows no time even if the record has one.
  if (c.submittedAt && c.state != "editing") card.submitted = "提交于 " + common::vDateTime(*c.submittedAt);
  if (c.state == "rejected") card.reason = creator_models::reasonText(c.rejectLabel, c.rejectNote, c.rejectCode);
  else if (c.state == "failed") card.reason = c.failReason;
  // A change under review can be neither dropped nor resumed. One being processed can be dropped
  // but not resumed, as busy() covers it too; a rejected or failed one allows both.
  card.discard = c.state != "reviewing";
  card.resume = card.discard && !c.busy();
  return card;
}

// Walks the record's list backwards, so the last decision in the reply becomes the first row.
std::vector<DecisionRow> decisionRows(const CreatorVideo& v) {
  static const std::vector<std::string> bad = {"reject", "reject_changes", "remove", "appeal_upheld"};
  const std::optional<video::Decision> target = v.appealTarget();
  std::vector<DecisionRow> rows;
  const auto& all = v.decisions();
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    const video::Decision& d = *it;
    DecisionRow r;
    r.title = d.actionLabel.empty() ? d.action : d.actionLabel;
    if (d.createdAt) r.time = common::vDateTime(*d.createdAt);
    // Trimmed because either half may be missing: an empty code would otherwise leave a space
    // before the label.
    if (!d.reasonCode.empty() || !d.reasonLabel.empty()) r.reason = text::trim(d.reasonCode + " " + d.reasonLabel);
    r.note = d.note;
    // Only "resolved" counts as handled; a missing appeal state reads as still in progress.
    if (d.action == "appeal")
      r.appeal = d.appealState == std::optional<std::string>("resolved") ? "申诉已处理" : "申诉处理中(另一名审核员复核)";
    r.dot = std::find(bad.begin(), bad.end(), d.action) != bad.end() ? Tone::red
            : d.action == "appeal"                                    ? Tone::amber
                                                                      : Tone::green;
    // Marks the decision that the appeal action is about, found by its id.
    r.appealable = target && target->id == d.id;
    rows.push_back(std::move(r));
  }
  return rows;
}

// ---- the state

CreatorVideoState::CreatorVideoState(ApiClient& root, std::string vid, CreatorVideoUi ui)
    : root_(root), vid_(std::move(vid)), ui_(std::move(ui)) {}

// Covers a state that nobody closed; after an earlier close() this does nothing.
CreatorVideoState::~CreatorVideoState() { close(); }

// Subscribes before the first load, so an event that arrives while that load is under way starts
// another one. The listeners capture a bare `this`, which holds only because close() disconnects
// both.
void CreatorVideoState::open() {
  events_ = user_events::stream().listen([this](const user_events::UserEvent& e) {
    if (e.type != "video") return;
    const Json& v = lenient::at(e.data, "vid");
    // Events about other uploads, or with a vid that is not a text, are ignored.
    if (v.is_string() && v.get<std::string>() == vid_) detach(load());
  });
  uploads_ = video::VideoUploads::instance().changed.connect([this] {
    if (mounted()) emit();
  });
  detach(load());
}

// May be called twice, by the page and again by the destructor; closed_ lets only the first call
// through. Unmounting is what makes waiting coroutines stop before they touch the state or the
// page.
void CreatorVideoState::close() {
  if (closed_) return;
  closed_ = true;
  events_.disconnect();
  uploads_.disconnect();
  unmount();
}

std::optional<double> CreatorVideoState::uploadProgress() const {
  return video::VideoUploads::instance().progressOf(vid_);
}

// Fetches the record and the figures and treats them apart: the record decides whether the page
// can be shown, the figures are optional. Runs at opening, on events, on pull-to-refresh and after
// an edit or appeal, so it must keep what is already on screen when a request fails.
Task<void> CreatorVideoState::load() {
  // Keeps the state alive across the waits even if the page drops it.
  auto self = shared_from_this();
  ++loads_;
  const std::string vid = vid_;
  ApiClient scoped = root_.within(cancelScope());
  video::VideoApi api(scoped);
  // Read in the call: a field of the wrong type fails the load, shown with its retry.
  Task<CreatorVideo> record = api_shape::recordOf<CreatorVideo>(api.creatorVideo(vid));
  Task<Json> figures = api.creatorStats(vid);
  KvGather gather;
  Task<std::optional<CreatorVideo>> takeRecord = gather.take(std::move(record));
  std::optional<CreatorVideo> got = co_await std::move(takeRecord);
  Task<std::optional<Json>> takeFigures = gather.soft(std::move(figures));
  std::optional<Json> gotStats = co_await std::move(takeFigures);
  if (!mounted()) co_return;
  if (got) {
    upload_ = std::move(*got);
    loadError_ = nullptr;
  } else if (!upload_) {
    loadError_ = gather.error();
  }
  // Missing figures leave the earlier ones in place.
  if (gotStats) stats_ = std::move(*gotStats);
  emit();
}

// Gives an entry for each metric even before any figures have arrived, so callers can index it by
// the position in metrics().
std::vector<int64_t> CreatorVideoState::totals() const {
  std::vector<int64_t> out;
  const Json totals = stats_ ? lenient::_map(lenient::at(*stats_, "totals")) : Json::object();
  for (const Metric& m : metrics()) out.push_back(lenient::_int(lenient::at(totals, m.key.c_str())));
  return out;
}

namespace {
// Anything but a list counts as no days. Returned by value, so the loops below iterate over a copy
// that lives as long as they do.
Json daysOf(const std::optional<Json>& stats) {
  if (!stats) return Json::array();
  const Json& d = lenient::at(*stats, "days");
  return d.is_array() ? d : Json::array();
}
}  // namespace

std::vector<std::string> CreatorVideoState::statDays() const {
  std::vector<std::string> out;
  for (const Json& d : daysOf(stats_)) {
    const Json& day = lenient::at(d, "day");
    out.push_back(day.is_string() ? day.get<std::string>() : lenient::_str(day));
  }
  return out;
}

std::vector<int64_t> CreatorVideoState::statValues() const {
  std::vector<int64_t> out;
  for (const Json& d : daysOf(stats_)) out.push_back(lenient::_int(lenient::at(d, metric_.c_str())));
  return out;
}

std::string CreatorVideoState::statsCaption() const {
  return "近 30 天每天新增的" + metricLabel(metric_) + "(北京日期);点上面的数换一项看";
}

// Needs no request: every day in the reply carries all the metrics, and statValues() just reads
// another field. Picking the current one again causes no redraw.
void CreatorVideoState::selectMetric(const std::string& key) {
  if (key == metric_) return;
  metric_ = key;
  emit();
}

// Runs one server action with the page blocked. `run` is taken by value, so the closure and the
// reference to the state it holds stay in this frame until the action ends.
Task<void> CreatorVideoState::act(std::function<Task<void>()> run) {
  auto self = shared_from_this();
  busy_ = true;
  emit();
  try {
    Task<void> running = run();
    co_await std::move(running);
  } catch (...) {
    // An error ends here as a message, so callers of act() need not catch; the busy flag is then
    // cleared on the same path as after success.
    if (mounted() && ui_.toast) ui_.toast(common::videoErrorText(std::current_exception()));
  }
  if (!mounted()) co_return;
  busy_ = false;
  emit();
}

Task<void> CreatorVideoState::sendDiscard() {
  auto self = shared_from_this();
  video::VideoApi api(root_);
  Task<CreatorVideo> call = api_shape::recordOf<CreatorVideo>(api.discardChanges(vid_));
  CreatorVideo reply = co_await std::move(call);
  if (!mounted()) co_return;
  // The reply is the full record after the discard, so it replaces the upload without another
  // load; act() then emits the change.
  upload_ = std::move(reply);
  if (ui_.toast) ui_.toast("改动已放弃");
}

// Asks before act(), so the page is not marked busy while the question is open. A refusal, or a
// page closed meanwhile, sends nothing.
Task<void> CreatorVideoState::discard() {
  auto self = shared_from_this();
  ConfirmAsk ask{"放弃这次改动?", "线上那一版不受影响;为这次改动新传的分 P 会一起删掉。", "放弃改动"};
  Task<bool> asking = ui_.confirm(ask);
  const bool yes = co_await std::move(asking);
  if (!yes || !mounted()) co_return;
  Task<void> acting = act([this, self] { return sendDiscard(); });
  co_await std::move(acting);
}

Task<void> CreatorVideoState::sendDelete() {
  auto self = shared_from_this();
  video::VideoApi api(root_);
  Task<Json> call = api.deleteVideo(vid_);
  co_await std::move(call);
  // Reached only if the server accepted the deletion, as a failure throws to act(). The page may
  // be destroyed in this callback, so nothing follows it here.
  if (mounted() && ui_.closeDeleted) ui_.closeDeleted("稿件已删除");
}

Task<void> CreatorVideoState::remove() {
  auto self = shared_from_this();
  // The question can still be asked without a loaded record; it then uses a general wording
  // instead of the title.
  const std::string title = upload_ ? upload_->displayTitle() : "这个稿件";
  ConfirmAsk ask{"删除「" + title + "」?", "删除后立即从所有地方消失、播放地址失效,不能恢复。收到的硬币不会退回。", "删除"};
  Task<bool> asking = ui_.confirm(ask);
  const bool yes = co_await std::move(asking);
  if (!yes || !mounted()) co_return;
  Task<void> acting = act([this, self] { return sendDelete(); });
  co_await std::move(acting);
}

Task<void> CreatorVideoState::sendAppeal(std::string text) {
  auto self = shared_from_this();
  video::VideoApi api(root_);
  Task<Json> call = api.appeal(vid_, text);
  co_await std::move(call);
  if (!mounted()) co_return;
  if (ui_.toast) ui_.toast("申诉已提交:会由另一名审核员处理,结果在「互动消息 → 系统通知」里告诉你");
  // The reply to an appeal is not used as a record, so the upload is read again. This is awaited
  // inside act(), which keeps the page busy until the new decision list is there.
  Task<void> reload = load();
  co_await std::move(reload);
}

Task<void> CreatorVideoState::appeal() {
  auto self = shared_from_this();
  Task<std::optional<std::string>> asking = ui_.askAppeal();
  const std::optional<std::string> text = co_await std::move(asking);
  if (!text || !mounted()) co_return;
  // Sends the trimmed text, which is also what appealCheck measured.
  const std::string trimmed = text::trim(*text);
  Task<void> acting = act([this, self, trimmed] { return sendAppeal(trimmed); });
  co_await std::move(acting);
}

// Does not go through act(), as the editor is a page of its own. The reload follows however the
// editor was left, because changes may have been saved there.
Task<void> CreatorVideoState::edit() {
  auto self = shared_from_this();
  Task<void> editing = ui_.edit();
  co_await std::move(editing);
  if (!mounted()) co_return;
  Task<void> reload = load();
  co_await std::move(reload);
}

}  // namespace creator_video
