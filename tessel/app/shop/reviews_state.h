// The reviews tab's state: the summary, the filter and pages of 20 by the last review's
// id; a reload or a filter change starts a new generation, so older pages are dropped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runtime/screen_state.h"
#include "shared/client/loadable.h"
#include "shared/client/paged.h"
#include "runtime/task.h"
#include "shared/models/merchant_models.h"
#include "shared/models/order_models.h"

class ApiClient;

enum class ReviewFilter { all, photo, good, bad, append };

namespace review_filter {
const std::vector<ReviewFilter>& all();
std::string label(ReviewFilter f);
// "all", "photo", ...: the query value, and the key name of a row.
std::string name(ReviewFilter f);
// The overview's count for the filter's chip.
int64_t countOf(ReviewFilter f, const models::ReviewOverview& o);
}  // namespace review_filter

class ReviewsState : public ScreenState {
 public:
  static constexpr size_t kPage = 20;
  using Reviews = Paged<models::Review>;

  ReviewsState(ApiClient& api, int64_t merchantId);

  const Loadable<models::ReviewOverview>& overview() const { return overview_; }
  const Reviews& reviews() const { return reviews_; }
  const std::vector<models::Review>& items() const { return reviews_.items(); }
  ReviewFilter filter() const { return filter_; }
  // The summary's or the first page's failure: the tab shows it in place of the list.
  std::optional<std::string> error() const;

  // The summary and the first page, under one ticket.
  Task<void> reload();
  // The next page (the end in view, or the retry under a failed page).
  Task<void> loadMore();
  void setFilter(ReviewFilter f);

 private:
  Task<Reviews::Page> page(std::optional<int64_t> before);

  ApiClient& api_;
  int64_t merchantId_;
  Loadable<models::ReviewOverview> overview_;
  Reviews reviews_;
  ReviewFilter filter_ = ReviewFilter::all;
};
