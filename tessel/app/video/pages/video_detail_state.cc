/*
 * Holds what a video's page shows and does: the loaded record, the current part, the player and
 * the viewer's actions. The first successful load picks the starting part, fetches the related
 * videos on the side and sets up the player; a later refresh only replaces the record. Actions
 * write their server reply back into that same record and emit `changed`, which is how listeners
 * learn of it. Coroutines hold a shared pointer to the state while they wait and check `mounted()`
 * before using a reply. Once `leave()` has run, a load still under way no longer creates a player.
 */
#include "app/video/pages/video_detail_state.h"

#include <algorithm>

#include "app/video/player/kv_video_controller.h"
#include "shared/models/chat_lenient.h"
#include "shared/models/lenient.h"

namespace video {

// An asked part wins over the saved progress, even when it is out of range. With 3 parts and
// progress at 2, no asked part gives 2, while an asked 5 gives 0 and not 2.
int64_t startPartIndex(const VideoDetail& detail, std::optional<int> asked) {
  const auto count = static_cast<int64_t>(detail.parts.size());
  int64_t part = asked.value_or(0);
  if (!asked && detail.me && detail.me->progress) part = detail.me->progress->partIdx;
  // Negative as well: no landed caller sends one, but it would index before the list.
  return part >= 0 && part < count ? part : 0;
}

MetaLine metaLine(const VideoDetail& d) {
  MetaLine m;
  m.plain = models::vCount(d.card.views) + " 播放 · " + models::vCount(d.card.danmakuCount) + " 弹幕";
  const std::string ago = models::vAgo(d.card.publishedAt);
  if (!ago.empty()) {
    // A space goes in only after a digit: a text ending in "7" becomes "7 发布", one ending in a
    // Chinese character joins directly.
    const bool digit = ago.back() >= '0' && ago.back() <= '9';
    m.plain += " · " + ago + (digit ? " " : "") + "发布";
  }
  if (d.copyright == "repost") m.amber += " · 转载";
  if (d.status != "published") m.amber += " · " + d.statusLabel;
  return m;
}

// The coroutines call `shared_from_this()`, so the object has to be owned by a shared_ptr from the
// start.
std::shared_ptr<VideoDetailState> VideoDetailState::create(VideoApi& api, std::string vid,
                                                           std::optional<int> partIdx) {
  return std::shared_ptr<VideoDetailState>(new VideoDetailState(api, std::move(vid), partIdx));
}

VideoDetailState::VideoDetailState(VideoApi& api, std::string vid, std::optional<int> partIdx)
    : writes_(api),
      scoped_(api.client().within(cancelScope())),
      loads_(scoped_),
      vid_(std::move(vid)),
      askedPart_(partIdx),
      currentPart_(partIdx.value_or(0)) {}

VideoDetailState::~VideoDetailState() { dispose(); }

bool VideoDetailState::setCommentCount(int64_t n) {
  if (n == commentCount_) return false;
  commentCount_ = n;
  changed.emit();
  return true;
}

Task<void> VideoDetailState::load(bool refresh) {
  auto self = shared_from_this();
  auto ticket = newGeneration();
  // True also for a failure, which keeps an earlier record beside the error.
  if (!co_await detail_.load(*this, ticket, loads_.detail(vid_))) co_return;
  // Copied whatever the outcome, so an old error doesn't outlast a load that ended without one.
  loadError_ = detail_.error();
  if (loadError_) changed.emit();
  if (detail_.error() || !detail_.data()) co_return;
  const bool first = !video_;
  video_ = *detail_.data();
  commentCount_ = video_->card.commentCount;
  if (refresh && !first) {
    changed.emit();
    co_return;
  }
  // One player per state: a repeated load must not replace a player already set up, nor start one
  // after the page was left.
  if (controller_ || left_) co_return;
  currentPart_ = startPartIndex(*video_, askedPart_);
  changed.emit();
  detach(loadRelated());
  if (video_->parts.empty()) co_return;
  controller_ = KvVideoController::create(*video_, currentPart_, writes_);
  // A part's end goes on to the next one; the last part stays at its end.
  controller_->onPartEnded = [weak = std::weak_ptr<KvVideoController>(controller_)](int64_t index) {
    // With 3 parts, the end of part 1 starts part 2; at the end of part 2 the test 3 < 3 fails and
    // nothing follows. The weak pointer keeps the controller from owning itself through its own
    // callback.
    if (auto c = weak.lock(); c && index + 1 < static_cast<int64_t>(c->detail().parts.size()))
      detach(c->switchPart(index + 1));
  };
  // Only a part change is the page's news; the player's views follow the rest themselves.
  controllerConn_ = controller_->changed.connect([this] {
    // `switchPart()` sets `currentPart_` before asking the controller, so a signal reporting that
    // same part stops here and the page isn't told twice.
    if (controller_->partIndex() == currentPart_) return;
    currentPart_ = controller_->partIndex();
    changed.emit();
  });
  // Emitted before the wait, so listeners can already reach the controller while it initializes.
  changed.emit();
  co_await controller_->initialize();
}

Task<void> VideoDetailState::loadRelated() {
  auto self = shared_from_this();
  try {
    auto cards = co_await loads_.related(vid_);
    if (!mounted()) co_return;
    related_ = std::move(cards);
    changed.emit();
  } catch (const std::exception&) {
    // The related section stays hidden.
  }
}

void VideoDetailState::switchPart(int64_t index) {
  if (index == currentPart_ || !controller_) return;
  currentPart_ = index;
  changed.emit();
  detach(controller_->switchPart(index));
}

// Remembers whether the cover did the pausing, so a video the viewer had paused stays paused when
// the page is uncovered. In fullscreen neither call does anything.
void VideoDetailState::setCovered(bool covered) {
  if (!controller_ || controller_->fullscreen()) return;
  if (covered) {
    pausedByCover_ = controller_->playing();
    if (pausedByCover_) detach(controller_->pause());
  } else {
    if (pausedByCover_) detach(controller_->play());
    pausedByCover_ = false;
  }
}

void VideoDetailState::leave() {
  left_ = true;
  if (!controller_ || controller_->disposed()) return;
  // A player just set up may still have its first play in flight: pause it anyway.
  if (!controller_->initialized()) dispose();
  else detach(controller_->pause());
}

void VideoDetailState::dispose() {
  // The handler holds a bare `this`, so it is cut off before the controller is disposed.
  controllerConn_.disconnect();
  if (controller_ && !controller_->disposed()) controller_->dispose();
}

void VideoDetailState::say(const std::string& text) const {
  if (mounted() && toast) toast(text);
}

// Needs a loaded `video_`; a missing viewer record is created with defaults. The reference points
// into `video_`, so fetch it again after a wait.
VideoMe& VideoDetailState::me() {
  if (!video_->me) video_->me = VideoMe{};
  return *video_->me;
}

// ---- actions

Task<bool> VideoDetailState::gate() {
  auto self = shared_from_this();
  if (!video_ || !login) co_return false;
  const bool in = co_await login();
  // The login may take a while, so the page is checked again after it. Without a login callback
  // the answer is no.
  co_return in && mounted() && video_;
}

// Shows the result before the server answers: 10 likes become 11 at once, then the reply's own
// count replaces that.
Task<void> VideoDetailState::like() {
  auto self = shared_from_this();
  if (!co_await gate()) co_return;
  VideoMe& m = me();
  const bool want = !m.liked;
  m.liked = want;
  video_->card.likes += want ? 1 : -1;
  changed.emit();
  try {
    const Json reply = co_await writes_.like(vid_, want);
    if (!mounted()) co_return;
    me().liked = lenient::flag(reply, "liked");
    video_->card.likes = lenient::integerOr(reply, "likes");
    changed.emit();
  } catch (const ApiException& e) {
    if (!mounted()) co_return;
    sayFailure(e);
    // The guess is not undone by hand; a refresh fetches the real flag and count.
    detach(load(true));
  }
}

// Gives either the reason no coin can be given or the choices to offer. Needs a loaded video.
std::variant<std::string, CoinOffer> VideoDetailState::coinOffer() {
  VideoMe& m = me();
  if (video_->isOwner) return std::string("不能给自己的视频投币");
  const int64_t left = m.coinMax - m.coins;
  if (left <= 0) return "这个视频你已经投满 " + std::to_string(m.coinMax) + " 枚了";
  if (m.coinBalance <= 0) return std::string("硬币不够了(每天第一次打开视频可以领 1 枚)");
  CoinOffer o;
  o.balance = m.coinBalance;
  // With a limit of 2, none given and a balance of 1, the amount is 1 and the chip for 2 is listed
  // but disabled. With 1 already given, the chip for 2 is left out.
  o.amount = std::min({left, m.coinBalance, int64_t{2}});
  o.likeAlso = !m.liked;
  for (int64_t amount : {1, 2})
    if (amount <= left) o.chips.push_back({amount, m.coinBalance >= amount});
  return o;
}

// Nothing changes until the reply is in, so a failure leaves no count to restore.
Task<void> VideoDetailState::coin(int64_t amount, bool likeAlso) {
  auto self = shared_from_this();
  if (!video_) co_return;
  try {
    const Json reply = co_await writes_.coin(vid_, amount, likeAlso);
    if (!mounted()) co_return;
    VideoMe& m = me();
    m.coins = lenient::integerOr(reply, "coins_given");
    m.coinBalance = lenient::integerOr(reply, "coin_balance");
    video_->card.coins = lenient::integerOr(reply, "coins");
    // The like count is not read from this reply, so it is raised here, and only if the video
    // wasn't liked yet.
    if (likeAlso && !m.liked) {
      m.liked = true;
      ++video_->card.likes;
    }
    changed.emit();
    say("投了 " + std::to_string(amount) + " 枚硬币");
  } catch (const ApiException& e) {
    sayFailure(e);
  }
}

Task<void> VideoDetailState::triple() {
  auto self = shared_from_this();
  if (!co_await gate()) co_return;
  try {
    const Json reply = co_await writes_.triple(vid_);
    if (!mounted()) co_return;
    // The whole viewer record is replaced, so the like, coin and favorite states change together.
    video_->me = VideoMe::fromJson(lenient::map(reply, "me"));
    video_->card.likes = lenient::integerOr(reply, "likes");
    video_->card.coins = lenient::integerOr(reply, "coins");
    video_->card.favorites = lenient::integerOr(reply, "favorites");
    changed.emit();
    const std::string note = lenient::textOr(reply, "coin_note");
    say(note.empty() ? "三连成功!" : "三连成功(" + note + ")");
  } catch (const ApiException& e) {
    sayFailure(e);
  }
}

std::vector<int64_t> VideoDetailState::favoritePreset() { return me().folderIds; }

Task<void> VideoDetailState::favorite(std::vector<int64_t> folderIds) {
  auto self = shared_from_this();
  if (!video_) co_return;
  try {
    const Json reply = co_await writes_.favorite(vid_, std::move(folderIds));
    if (!mounted()) co_return;
    VideoMe& m = me();
    m.favorited = lenient::flag(reply, "favorited");
    // The reply's folders become the next `favoritePreset()`.
    m.folderIds = chat::lenient::intList(chat::lenient::at(reply, "folder_ids"));
    video_->card.favorites = lenient::integerOr(reply, "favorites");
    changed.emit();
    say(m.favorited ? "已收藏" : "已取消收藏");
  } catch (const ApiException& e) {
    sayFailure(e);
  }
}

Task<void> VideoDetailState::watchLater() {
  auto self = shared_from_this();
  if (!co_await gate()) co_return;
  // Decided before the request, so the flag and the message match what was sent even if a refresh
  // replaces the record meanwhile. No viewer record counts as not on the list.
  const bool add = !video_->me || !video_->me->watchLater;
  try {
    if (add) co_await writes_.addWatchLater(vid_);
    else co_await writes_.removeWatchLater(vid_);
    if (!mounted()) co_return;
    if (video_->me) video_->me->watchLater = add;
    changed.emit();
    say(add ? "已加入稍后再看" : "已从稍后再看移除");
  } catch (const ApiException& e) {
    sayFailure(e);
  }
}

// Takes the new total, not an increment; ignored until a video is loaded.
void VideoDetailState::setShares(int64_t shares) {
  if (!video_) return;
  video_->card.shares = shares;
  changed.emit();
}

void VideoDetailState::setUploader(VPerson person) {
  if (!video_) return;
  video_->card.uploader = std::move(person);
  changed.emit();
}

}  // namespace video
