/*
 * Turns creator records into row text, tags and a change hash, and runs the state behind the page.
 * `open()` subscribes to user events and the upload queue. A "video" event with a vid goes to
 * `refreshOne`, whose reply passes through `apply` into the loaded pagers and then arms a delayed
 * overview reload; `remove` ends the same way through `dropEverywhere`. The coroutine methods call
 * `shared_from_this()` to stay alive across waits, so the object must be owned by a `shared_ptr`.
 */
#include "app/video/creator/creator_center_state.h"

#include <cmath>

#include "app/video/api.h"
#include "app/video/creator/creator_video_state.h"
#include "app/video/creator/video_uploads.h"
#include "app/video/me/me_states.h"
#include "shared/client/api_client.h"
#include "shared/client/api_shape.h"
#include "shared/client/user_events.h"
#include "shared/common/common_text.h"
#include "runtime/text.h"
#include "shared/models/chat_lenient.h"

namespace creator_center {

namespace lenient = chat::lenient;

const std::vector<Tab>& tabs() {
  static const std::vector<Tab> t = {
      {"all", "全部", "还没有投稿\n点右上角「投稿」发第一个视频"},
      {"processing", "进行中", "这里没有稿件"},
      {"reviewing", "审核中", "这里没有稿件"},
      {"published", "已通过", "这里没有稿件"},
      {"rejected", "未通过", "这里没有稿件"},
      {"removed", "已下架", "这里没有稿件"}};
  return t;
}

const std::vector<Range>& ranges() {
  static const std::vector<Range> r = {
      {"totals", "累计"}, {"today", "今天"}, {"last_7_days", "7 天"}, {"last_30_days", "30 天"}};
  return r;
}

// Several statuses can feed one tab: with "videos" of {"draft": 1, "processing": 2, "failed": 1,
// "reviewing": 3} the processing tab reads "进行中 4". A sum of 0 leaves the bare label, as does an
// overview that has not arrived.
std::string tabLabel(const Tab& tab, const std::optional<Json>& overview) {
  if (tab.key == "all" || !overview) return tab.label;
  const Json videos = lenient::_map(lenient::at(*overview, "videos"));
  int64_t sum = 0;
  for (const auto& [status, count] : videos.items())
    if (creator_models::inCreatorTab(tab.key, status)) sum += lenient::_int(count);
  return sum > 0 ? tab.label + " " + std::to_string(sum) : tab.label;
}

// A scheduled upload also gets `watch`, because `isLive()` counts it as live. A removed one is
// left with `open` and `remove`.
std::vector<Menu> menuOf(const CreatorVideo& v) {
  std::vector<Menu> out = {Menu::open};
  if (v.status() != "removed") out.push_back(Menu::edit);
  if (v.isLive()) out.push_back(Menu::watch);
  out.push_back(Menu::remove);
  return out;
}

// A scheduled record without a readable time falls through to the later cases instead of giving an
// empty line.
std::string metaLine(const CreatorVideo& v) {
  if (v.status() == "scheduled")
    if (auto at = v.scheduledAt()) return common::vDateTime(*at) + " 公开";
  const video::VideoCard& c = v.card();
  if (c.publishedAt)
    return models::vCount(c.views) + " 播放 · " + models::vCount(c.commentCount) + " 评论 · " + models::vAgo(c.publishedAt);
  if (auto created = v.createdAt()) return "创建于 " + common::vDateTime(*created);
  return "";
}

RowView rowOf(const CreatorVideo& v) {
  RowView r;
  r.title = v.displayTitle();
  // Asked of the card and not of `r.title`, since `displayTitle()` puts a placeholder where the
  // title is blank.
  r.titled = !text::trim(v.card().title).empty();
  const auto& uploads = video::VideoUploads::instance();
  const std::string vid = v.card().vid;
  r.progress = uploads.progressOf(vid);
  if (r.progress) r.tags.push_back({"上传中 " + video::uploadPercent(*r.progress), Tone::amber});
  // One failed tag is enough for the row, so the loop stops at the first failure however many of
  // its uploads failed.
  for (const video::UploadRef& t : uploads.of(vid))
    if (t->state == video::UploadState::failed) {
      r.tags.push_back({"上传失败", Tone::red});
      break;
    }
  // `creatorTags` puts the status tag before the pending change's tag, so when both are bad and
  // have a detail, the upload's own reason is the one shown.
  bool reason = false;
  for (const video::CreatorTag& t : creator_models::creatorTags(v)) {
    r.tags.push_back({t.label, creator_video::toneOf(t.tone)});
    if (!reason && t.tone == video::CreatorTone::bad && !t.detail.empty()) {
      r.reason = t.detail;
      reason = true;
    }
  }
  r.meta = metaLine(v);
  return r;
}

// A key that `rowOf` or `metaLine` starts to read must be added to `shown` too, or a change in it
// leaves the version as it was. "pending" is hashed as a whole, so any change inside it counts.
uint64_t rowVersion(const CreatorVideo& v) {
  static const char* const shown[] = {"title",       "cover",       "duration_ms", "views",      "comment_count",
                                      "published_at", "status",     "status_label", "scheduled_at", "created_at",
                                      "reject_code", "reject_label", "reject_note", "fail_reason", "pending"};
  // Hashed in place: a row's version is asked for every row on every scrolled frame.
  uint64_t h = 0;
  const auto mix = [&h](uint64_t x) { h ^= x + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
  for (const char* k : shown) mix(std::hash<std::decay_t<decltype(v.raw())>>{}(lenient::at(v.raw(), k)));
  const std::string& vid = v.card().vid;
  const auto& uploads = video::VideoUploads::instance();
  // Progress counts in whole thousandths: 0.4567 mixes in 1456, and a move to 0.4569 alone changes
  // nothing. The offset of 1000 keeps these values apart from the 1 and 2 used for upload states
  // below.
  if (auto p = uploads.progressOf(vid)) mix(1000 + static_cast<uint64_t>(std::floor(*p * 1000)));
  for (const video::UploadRef& t : uploads.of(vid)) mix(t->state == video::UploadState::failed ? 1 : 2);
  return h;
}

// ---- the state

namespace {
// The parameters are taken by value so that the coroutine frame owns them while the request is
// pending. A reply whose "items" is not an array gives an empty page, not an error.
Task<CreatorPager::Reply> readTab(video_me::Scoped s, std::string key, std::optional<std::string> cursor) {
  Task<Json> call = (*s)->api.creatorVideos(std::move(cursor), std::move(key));
  Json r = co_await std::move(call);
  CreatorPager::Reply out;
  const Json& items = lenient::at(r, "items");
  if (items.is_array())
    for (const Json& e : items) out.items.push_back(api_shape::record<CreatorVideo>(e));
  out.next = video_me::nextCursorOf(r);
  // The pager gets the whole reply as extra data; a reply that is not an object becomes an empty
  // one.
  out.extra = r.is_object() ? r : Json::object();
  co_return out;
}
}  // namespace

CreatorCenterState::CreatorCenterState(ApiClient& root, CreatorCenterUi ui) : root_(root), ui_(std::move(ui)) {
  for (const Tab& t : tabs())
    pagers_[t.key] = video_me::scopedPager<CreatorVideo>(root, [key = t.key](video_me::Scoped s, std::optional<std::string> c) {
      return readTab(std::move(s), key, std::move(c));
    });
}

CreatorCenterState::~CreatorCenterState() { close(); }

bool CreatorCenterState::signedIn() const { return root_.signedIn(); }

// Both handlers capture `this` bare, so `close()` has to disconnect them before the object goes
// away. Signed out, the subscriptions are still made but nothing loads.
void CreatorCenterState::open() {
  events_ = user_events::stream().listen([this](const user_events::UserEvent& e) {
    if (e.type != "video") return;
    const Json& v = lenient::at(e.data, "vid");
    const std::string vid = v.is_string() ? v.get<std::string>() : "";
    if (!vid.empty()) detach(refreshOne(vid));
  });
  uploads_ = video::VideoUploads::instance().changed.connect([this] {
    if (mounted()) emit();
  });
  if (signedIn()) start();
}

// May be called by the owner and again by the destructor; `closed_` makes the second call do
// nothing. The sources of new work, which are the two subscriptions and the timer, stop before the
// pagers are disposed.
void CreatorCenterState::close() {
  if (closed_) return;
  closed_ = true;
  events_.disconnect();
  uploads_.disconnect();
  overviewTimer_.cancel();
  for (auto& [k, p] : pagers_) p->dispose();
  unmount();
}

int64_t CreatorCenterState::overviewInt(const char* key) const {
  return overview_ ? lenient::_int(lenient::at(*overview_, key)) : 0;
}

// Gives one entry per metric even before the overview has arrived, so callers can index the result
// by metric.
std::vector<int64_t> CreatorCenterState::figures() const {
  std::vector<int64_t> out;
  const Json range = overview_ ? lenient::_map(lenient::at(*overview_, range_.c_str())) : Json::object();
  for (const creator_video::Metric& m : creator_video::metrics())
    out.push_back(lenient::_int(lenient::at(range, m.key.c_str())));
  return out;
}

// One overview reply holds the figures of the ranges, so switching only redraws and sends no
// request.
void CreatorCenterState::selectRange(const std::string& key) {
  if (key == range_) return;
  range_ = key;
  emit();
}

void CreatorCenterState::start() {
  detach(loadOverview());
  detach(pagers_.at("all")->refresh());
}

void CreatorCenterState::onTab(size_t index) {
  if (index >= tabs().size() || !mounted()) return;
  const auto& p = pagers_.at(tabs()[index].key);
  if (!p->loaded() && !p->loading()) detach(p->refresh());
}

// `self` keeps the state alive while the request runs. The counter goes up before the request, so
// failed loads are counted as well.
Task<void> CreatorCenterState::loadOverview() {
  auto self = shared_from_this();
  ++overviewLoads_;
  ApiClient scoped = root_.within(cancelScope());
  video::VideoApi api(scoped);
  try {
    Task<Json> call = api.creatorOverview();
    Json reply = co_await std::move(call);
    if (!mounted()) co_return;
    overview_ = std::move(reply);
    emit();
  } catch (...) {
    // Silent: the last overview stays.
  }
}

// Each call replaces the waiting timer, so a burst ends in one reload: calls at 0, 300 and 600 ms
// load the overview once, at about 1400 ms.
void CreatorCenterState::scheduleOverview() {
  if (!mounted()) return;
  overviewTimer_.cancel();
  overviewTimer_ = timer::after(kOverviewDelay, [this] { detach(loadOverview()); }, cancelScope());
}

// Goes through the pagers of all tabs, whether loaded or not, unlike `apply`.
void CreatorCenterState::dropEverywhere(const std::string& vid) {
  for (const Tab& t : tabs())
    pagers_.at(t.key)->removeWhere([&vid](const CreatorVideo& x) { return x.card().vid == vid; });
}

void CreatorCenterState::apply(const CreatorVideo& record) {
  const std::string vid = record.card().vid;
  const std::string status = record.status();
  const auto same = [&vid](const CreatorVideo& x) { return x.card().vid == vid; };
  for (const Tab& t : tabs()) {
    const auto& p = pagers_.at(t.key);
    // A tab that has not loaded is skipped, as its first visit fetches the list from the server
    // anyway. If an upload goes from "reviewing" to "published", the reviewing tab drops it while
    // the published and "all" tabs take it in.
    if (!p->loaded()) continue;
    if (creator_models::inCreatorTab(t.key, status)) p->upsert(same, record, true);
    else p->removeWhere(same);
  }
}

Task<void> CreatorCenterState::refreshOne(std::string vid) {
  auto self = shared_from_this();
  ApiClient scoped = root_.within(cancelScope());
  video::VideoApi api(scoped);
  try {
    Task<CreatorVideo> call = api_shape::recordOf<CreatorVideo>(api.creatorVideo(vid));
    CreatorVideo record = co_await std::move(call);
    if (!mounted()) co_return;
    apply(record);
  } catch (const ApiException& e) {
    if (!mounted()) co_return;
    // A 404 means the upload no longer exists, so its rows go. Other errors leave the rows as they
    // are.
    if (e.status == 404) dropEverywhere(vid);
  } catch (...) {
  }
  // Reached after failures too, since the event may have changed the counts even if the record
  // could not be read.
  scheduleOverview();
}

// Tabs that were never loaded are left for their first visit. The tasks are gathered first and
// then awaited in turn, the overview first.
Task<void> CreatorCenterState::refreshAll() {
  auto self = shared_from_this();
  std::vector<Task<void>> running;
  running.push_back(loadOverview());
  for (const Tab& t : tabs())
    if (pagers_.at(t.key)->loaded()) running.push_back(pagers_.at(t.key)->refresh());
  for (Task<void>& r : running) co_await std::move(r);
}

// The record is taken by value because it must outlive the wait for the user's answer.
// `ui_.confirm` has to be set, whereas `ui_.toast` may be empty.
Task<void> CreatorCenterState::remove(CreatorVideo v) {
  auto self = shared_from_this();
  ConfirmAsk ask{"删除「" + v.displayTitle() + "」?", "删除后立即从所有地方消失、播放地址失效,不能恢复。收到的硬币不会退回。",
                 "删除"};
  Task<bool> asking = ui_.confirm(ask);
  const bool yes = co_await std::move(asking);
  if (!yes || !mounted()) co_return;
  const std::string vid = v.card().vid;
  // Uses `root_` directly and not a client within `cancelScope()`, so the deletion is not tied to
  // this state's scope as the reads are.
  video::VideoApi api(root_);
  try {
    Task<Json> call = api.deleteVideo(vid);
    co_await std::move(call);
  } catch (...) {
    if (mounted() && ui_.toast) ui_.toast(common::videoErrorText(std::current_exception()));
    co_return;
  }
  // The rows go only once the server has accepted the deletion; a failure above returns with the
  // lists untouched.
  if (!mounted()) co_return;
  dropEverywhere(vid);
  scheduleOverview();
  if (ui_.toast) ui_.toast("稿件已删除");
}

}  // namespace creator_center
