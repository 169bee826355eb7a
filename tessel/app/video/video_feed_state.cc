/*
 * Pages a feed through the owner's loader, filters repeated vids and carries out the card sheet's
 * choices; the grid arithmetic and the day's coin are free functions beside it. refresh() and
 * loadMore() go through list_, which calls back into fetch() for the page itself. The epoch, the
 * seen vids and the cursor belong together: refresh() resets them before asking, and fetch()
 * leaves them alone once its epoch has passed.
 */
#include "app/video/video_feed_state.h"

#include <glib.h>

#include <algorithm>
#include <cmath>

#include "runtime/num_format.h"

namespace video {

using chat::lenient::_dbl;
using chat::lenient::_map;
using chat::lenient::_str;
using chat::lenient::at;

// The coroutine methods call shared_from_this(), which needs a shared_ptr owner. The constructor
// is private, which rules out make_shared here.
std::shared_ptr<VideoFeedState> VideoFeedState::create(VideoApi api, FeedLoader loader, bool recommendActions) {
  return std::shared_ptr<VideoFeedState>(new VideoFeedState(api, std::move(loader), recommendActions));
}

VideoFeedState::VideoFeedState(VideoApi api, FeedLoader loader, bool recommendActions)
    : api_(api), loader_(std::move(loader)), recommendActions_(recommendActions) {
  list_.fetch = [this](const Paged<VideoCard>::At& at) { return fetch(at.page); };
}

Task<VideoFeedState::Page> VideoFeedState::fetch(size_t page) {
  auto self = shared_from_this();
  const uint64_t epoch = epoch_;
  Task<VPage<VideoCard>> call = loader_(static_cast<int64_t>(page), page == 0 ? std::nullopt : cursor_);
  VPage<VideoCard> reply = co_await std::move(call);
  // A refresh came in between: Paged drops this page; it must not mark vids as seen.
  if (epoch != epoch_) co_return Page{};
  Page out;
  // A reply with no card ends paging, whatever it says; a cursor alone keeps it going.
  out.more = (reply.hasMore || reply.nextCursor.has_value()) && !reply.items.empty();
  // `more` was settled from the whole reply, so a page of nothing but repeats adds no card yet can
  // still lead to the next. With a and b seen, a reply of b and c yields c.
  for (auto& card : reply.items)
    if (seen_.insert(card.vid).second) out.items.push_back(std::move(card));
  cursor_ = std::move(reply.nextCursor);
  co_return out;
}

Task<void> VideoFeedState::refresh() {
  auto self = shared_from_this();
  // All three change before the reset, so the new first page starts with the new epoch and an
  // empty set, and an older reply finds its epoch outdated.
  ++epoch_;
  seen_.clear();
  cursor_.reset();
  co_await list_.reset(*this, newGeneration());
}

Task<void> VideoFeedState::loadMore(bool automatic) {
  auto self = shared_from_this();
  co_await list_.next(*this, automatic);
}

std::vector<std::string> VideoFeedState::sheetChoices(const VideoCard& card) const {
  std::vector<std::string> out;
  if (recommendActions_ && !card.why.empty()) out.push_back("why");
  out.push_back("later");
  if (recommendActions_) out.push_back("no");
  return out;
}

// A failed call returns its message as the notice and leaves the cards alone, because the removal
// comes after the wait. An unknown choice calls nothing and gives no notice.
Task<std::optional<std::string>> VideoFeedState::act(std::string choice, std::string vid) {
  auto self = shared_from_this();
  std::string notice;
  try {
    if (choice == "later") {
      Task<Json> call = api_.addWatchLater(vid);
      co_await std::move(call);
      notice = "已加入稍后再看";
    } else if (choice == "no") {
      Task<Json> call = api_.notInterested(vid);
      co_await std::move(call);
      if (mounted()) {
        // The vid stays in seen_, which keeps it out of later pages until a refresh clears the
        // set.
        std::erase_if(list_.mutableItems(), [&](const VideoCard& c) { return c.vid == vid; });
        changed.emit();
      }
      notice = "好的,以后少推这类";
    } else {
      co_return std::nullopt;
    }
  } catch (const ApiException& e) {
    notice = e.message;
  }
  if (!mounted()) co_return std::nullopt;
  co_return notice;
}

namespace feed {

// Rounds up so that no card exceeds 268: a width of 268 gives 1 column, 269 gives 2, and zero or
// less still gives 1.
int columnsFor(double width) { return std::max(1, static_cast<int>(std::ceil(width / 268.0))); }

// The gaps come off before dividing: 536 makes 2 columns of (536 - 8) / 2 = 264.
double cardWidth(double width) {
  const int n = columnsFor(width);
  return (width - (n - 1) * 8.0) / n;
}

double cellHeight(double cardWidth, double textBlock) { return cardWidth / 1.6 + textBlock; }

const char* const kWhyFormula =
    "推荐只按公开的公式排:互动分 ÷(发布小时数 + 2)^1.5,关注的 UP 主 +30%、常看的分区 +15%。"
    "没有任何付费或运营加权。不想要个性化可以在「视频设置」里关掉。";

WhyLines whyLines(const VideoCard& card) {
  WhyLines out;
  out.reasons = card.why;
  const Json rank = _map(card.rank);
  const Json counts = _map(at(rank, "counts"));
  // Without counts both optional lines stay unset, and the sheet shows just the reasons and the
  // formula.
  if (counts.empty()) return out;
  const auto count = [&](const char* key) { return _str(at(counts, key), "0"); };
  out.counts = "近 72 小时:播放 " + count("views") + " · 赞 " + count("likes") + " · 硬币 " + count("coins") +
               " · 收藏 " + count("favorites") + " · 评论 " + count("comments") + " · 弹幕 " + count("danmaku") +
               " · 分享 " + count("shares");
  out.scores = "互动分 " + _str(at(rank, "interaction"), "0") + ",热度 " + num_format::fixed(_dbl(at(rank, "hot")), 2) +
               ",推荐分 " + num_format::fixed(_dbl(at(rank, "recommend")), 2);
  return out;
}

namespace {
bool claimTried = false;
}

Notifier<std::optional<DailyCoin>>& dailyCoin() {
  static Notifier<std::optional<DailyCoin>> coin;
  return coin;
}

void claimDailyCoinOnce(VideoApi api) {
  if (!api.client().signedIn()) {
    dailyCoin().set(std::nullopt);
    return;
  }
  if (claimTried) return;
  // Set before the claim runs, so a failed claim is not repeated by this function. The signed-out
  // path returns earlier and leaves it unset, so a later sign-in can still claim.
  claimTried = true;
  detach(claimDailyCoin(api));
}

Task<void> claimDailyCoin(VideoApi api) {
  if (!api.client().signedIn()) co_return;
  try {
    Task<Json> call = api.claimDailyCoin();
    const Json reply = co_await std::move(call);
    // Only a successful reply sets the coin; a cancelled or failed call leaves the earlier value
    // in place.
    dailyCoin().set(DailyCoin{chat::lenient::_int(at(reply, "coins")), chat::lenient::_bool(at(reply, "granted"))});
  } catch (const Cancelled&) {
  } catch (const ApiException& e) {
    g_debug("daily coin: %s", e.message.c_str());  // the bar just stays away
  }
}

void resetDailyCoinForTests() {
  claimTried = false;
  dailyCoin().set(std::nullopt);
}

}  // namespace feed

}  // namespace video
