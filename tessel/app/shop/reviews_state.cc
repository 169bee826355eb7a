#include "app/shop/reviews_state.h"

#include "app/shop/shop_texts.h"
#include "shared/client/api_client.h"
#include "shared/client/kv_gather.h"

namespace review_filter {

const std::vector<ReviewFilter>& all() {
  static const std::vector<ReviewFilter> list{ReviewFilter::all, ReviewFilter::photo, ReviewFilter::good,
                                              ReviewFilter::bad, ReviewFilter::append};
  return list;
}

std::string label(ReviewFilter f) {
  switch (f) {
    case ReviewFilter::all: return "全部";
    case ReviewFilter::photo: return "有图";
    case ReviewFilter::good: return "好评";
    case ReviewFilter::bad: return "差评";
    case ReviewFilter::append: return "有追评";
  }
  return "";
}

std::string name(ReviewFilter f) {
  switch (f) {
    case ReviewFilter::all: return "all";
    case ReviewFilter::photo: return "photo";
    case ReviewFilter::good: return "good";
    case ReviewFilter::bad: return "bad";
    case ReviewFilter::append: return "append";
  }
  return "all";
}

int64_t countOf(ReviewFilter f, const models::ReviewOverview& o) {
  switch (f) {
    case ReviewFilter::all: return o.count;
    case ReviewFilter::photo: return o.photo;
    case ReviewFilter::good: return o.good;
    case ReviewFilter::bad: return o.bad;
    case ReviewFilter::append: return o.append;
  }
  return 0;
}

}  // namespace review_filter

ReviewsState::ReviewsState(ApiClient& api, int64_t merchantId) : api_(api), merchantId_(merchantId) {}

Task<void> ReviewsState::reload() {
  auto self = shared_from_this();
  const uint64_t gen = ++gen_;
  loading_ = true;
  error_.reset();
  moreError_.reset();
  changed.emit();
  ApiClient client = api_.within(cancelScope());
  Task<models::ReviewOverview> overviewCall = client.merchantReviewOverview(merchantId_);
  Task<std::vector<models::Review>> pageCall = client.merchantReviews(merchantId_, review_filter::name(filter_));
  KvGather gather;
  auto overview = co_await gather.take(std::move(overviewCall));
  auto page = co_await gather.take(std::move(pageCall));
  if (!mounted() || gen != gen_) co_return;
  loading_ = false;
  if (!overview || !page) {
    error_ = gather.message();
  } else {
    overview_ = std::move(*overview);
    hasMore_ = page->size() == kPage;
    items_ = std::move(*page);
    error_.reset();
  }
  changed.emit();
}

Task<void> ReviewsState::loadMore() {
  auto self = shared_from_this();
  if (loading_ || !hasMore_) co_return;
  const uint64_t gen = gen_;
  loading_ = true;
  moreError_.reset();
  changed.emit();
  std::optional<int64_t> before;
  if (!items_.empty()) before = items_.back().id;
  try {
    Task<std::vector<models::Review>> call =
        api_.within(cancelScope()).merchantReviews(merchantId_, review_filter::name(filter_), before);
    auto page = co_await call;
    if (!mounted() || gen != gen_) co_return;
    hasMore_ = page.size() == kPage;
    for (auto& r : page) items_.push_back(std::move(r));
    loading_ = false;
  } catch (...) {
    if (!mounted() || gen != gen_) co_return;
    loading_ = false;
    moreError_ = shop_texts::messageOf(std::current_exception());
  }
  changed.emit();
}

void ReviewsState::setFilter(ReviewFilter f) {
  if (f == filter_) return;
  filter_ = f;
  ++gen_;
  items_.clear();
  hasMore_ = true;
  moreError_.reset();
  loading_ = false;
  changed.emit();
  detach(loadMore());
}
