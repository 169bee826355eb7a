/*
 * Loads a shop's review summary and its filtered pages of reviews. A full reload gives the summary
 * and the first page the same ticket, while a filter change normally resets the pages alone. The
 * page request reads the filter when it is built, so the filter has to be set before the pages are
 * reset.
 */
#include "app/shop/reviews_state.h"

#include "shared/client/api_client.h"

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
  // A value outside the enum falls back to the unfiltered query.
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

ReviewsState::ReviewsState(ApiClient& api, int64_t merchantId) : api_(api), merchantId_(merchantId) {
  // The cursor is the id of the last review already held; without one the request carries no
  // cursor and asks for the first page. The closure keeps a bare this, which holds because
  // reviews_ is a member of the same object.
  reviews_.fetch = [this](const Reviews::At& at) {
    return page(at.last ? std::optional<int64_t>(at.last->id) : std::nullopt);
  };
}

std::optional<std::string> ReviewsState::error() const {
  // When both loads have failed, the summary's message wins.
  if (overview_.error()) return overview_.error()->message;
  if (reviews_.error()) return reviews_.error()->message;
  return std::nullopt;
}

Task<ReviewsState::Reviews::Page> ReviewsState::page(std::optional<int64_t> before) {
  Task<std::vector<models::Review>> call =
      api_.within(cancelScope()).merchantReviews(merchantId_, review_filter::name(filter_), before);
  std::vector<models::Review> items = co_await call;
  co_return Reviews::Page::bySize(std::move(items), kPage);
}

Task<void> ReviewsState::reload() {
  // Keeps the state alive across the awaits, even if the page lets go of it meanwhile.
  auto self = shared_from_this();
  const Ticket ticket = newGeneration();
  // Both loads are started before the first await, so the pages do not wait for the summary.
  Task<bool> summary = overview_.load(*this, ticket, api_.within(cancelScope()).merchantReviewOverview(merchantId_));
  Task<bool> first = reviews_.reset(*this, ticket);
  co_await summary;
  co_await first;
}

Task<void> ReviewsState::loadMore() {
  auto self = shared_from_this();
  co_await reviews_.next(*this);
}

void ReviewsState::setFilter(ReviewFilter f) {
  if (f == filter_) return;
  filter_ = f;
  // Without the summary the chips are not shown; a new ticket would drop a summary on its way.
  if (!overview_.data() || overview_.loading()) {
    detach(reload());
  } else {
    // The summary is requested without a filter, so its counts still hold and only the pages are
    // fetched again.
    detach(reviews_.reset(*this, newGeneration()));
  }
}
