// The paged grid's data, without GTK: pages by number or cursor through the owner's
// loader, each vid shown once, the card sheet's actions, the reasons of a recommendation,
// the grid's arithmetic and the day's coin claim.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/video/api.h"
#include "app/video/models.h"
#include "runtime/notifier.h"
#include "runtime/screen_state.h"
#include "runtime/task.h"
#include "shared/client/paged.h"

namespace video {

// One page of a feed: page-numbered feeds read the number, cursor feeds the cursor.
using FeedLoader = std::function<Task<VPage<VideoCard>>(int64_t page, std::optional<std::string> cursor)>;

class VideoFeedState : public ScreenState {
 public:
  static std::shared_ptr<VideoFeedState> create(VideoApi api, FeedLoader loader, bool recommendActions);

  const std::vector<VideoCard>& items() const { return list_.items(); }
  // A first page or a later one is on its way.
  bool loading() const { return list_.loading() || list_.loadingMore(); }
  bool hasMore() const { return !list_.end(); }
  // The first page's failure (later failures leave the cards and show nothing).
  const std::optional<ApiException>& error() const { return list_.error(); }
  // The first page failed with 503: the service is not open yet.
  bool unavailable() const { return error() && error()->status == 503; }
  // The number the next page asks with, and the cursor it passes.
  int64_t page() const { return static_cast<int64_t>(list_.pages()); }
  const std::optional<std::string>& cursor() const { return cursor_; }
  bool recommendActions() const { return recommendActions_; }
  // Another page may be asked for now; `automatic` as for loadMore.
  bool canAskMore(bool automatic) const { return list_.canAskMore(automatic); }

  // From the first page again; a load still on its way is dropped when it lands.
  Task<void> refresh();
  // The next page when one may come. `automatic` (the list grew or settled, not the
  // user's scroll) holds off after a failed page, so an offline feed does not loop.
  Task<void> loadMore(bool automatic = false);

  // The card sheet's rows ("why", "later", "no") for a card.
  std::vector<std::string> sheetChoices(const VideoCard& card) const;
  // "later" or "no" for a signed-in viewer: the notice to show, none when the feed closed
  // meanwhile. "no" takes every card of that vid out; later pages keep it out.
  Task<std::optional<std::string>> act(std::string choice, std::string vid);

 private:
  VideoFeedState(VideoApi api, FeedLoader loader, bool recommendActions);
  using Page = Paged<VideoCard>::Page;
  Task<Page> fetch(size_t page);

  VideoApi api_;  // a plain wrapper of the run's client, kept by value: writes outlive the view
  FeedLoader loader_;
  bool recommendActions_;
  Paged<VideoCard> list_;
  std::unordered_set<std::string> seen_;
  std::optional<std::string> cursor_;
  uint64_t epoch_ = 0;  // a refresh moves it: a page asked before it changes nothing
};

namespace feed {

// The grid's columns for a width W: cards at most 268 wide.
int columnsFor(double width);
// A card's width in a grid of that width (8 px between cards).
double cardWidth(double width);
// A cell's height for a card width and the measured text block.
double cellHeight(double cardWidth, double textBlock);

// The reasons sheet's lines: the why entries, then (when the rank has counts) the counts
// line and the scores line.
struct WhyLines {
  std::vector<std::string> reasons;
  std::optional<std::string> counts, scores;
};
WhyLines whyLines(const VideoCard& card);
extern const char* const kWhyFormula;

// Today's coin as the last claim gave it.
struct DailyCoin {
  int64_t coins = 0;
  bool granted = false;
  bool operator==(const DailyCoin&) const = default;
};
Notifier<std::optional<DailyCoin>>& dailyCoin();
// Signed out: clears the bar. Signed in: claims once per run.
void claimDailyCoinOnce(VideoApi api);
Task<void> claimDailyCoin(VideoApi api);
// Forgets this run's claim (tests start each case afresh).
void resetDailyCoinForTests();

}  // namespace feed

}  // namespace video
