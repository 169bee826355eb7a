// The reviews tab's state: the summary, the filter, pages of 20 by the last review's id,
// and a generation that drops replies older than the latest reload or filter change.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runtime/screen_state.h"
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

  ReviewsState(ApiClient& api, int64_t merchantId);

  const std::optional<models::ReviewOverview>& overview() const { return overview_; }
  const std::vector<models::Review>& items() const { return items_; }
  ReviewFilter filter() const { return filter_; }
  bool loading() const { return loading_; }
  bool hasMore() const { return hasMore_; }
  const std::optional<std::string>& error() const { return error_; }
  const std::optional<std::string>& moreError() const { return moreError_; }

  Task<void> reload();
  Task<void> loadMore();
  void setFilter(ReviewFilter f);

 private:
  ApiClient& api_;
  int64_t merchantId_;
  std::optional<models::ReviewOverview> overview_;
  std::vector<models::Review> items_;
  ReviewFilter filter_ = ReviewFilter::all;
  bool loading_ = false, hasMore_ = true;
  std::optional<std::string> error_, moreError_;
  uint64_t gen_ = 0;
};
