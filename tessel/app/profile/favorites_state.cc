/*
 * Loads the favourites in pages and puts one index over them, the first page and then the later
 * rows. Each load takes a ticket, and a result whose ticket is no longer current is dropped, so a
 * reload overrides a further page still in flight. changed tells the page to look again.
 */
#include "app/profile/favorites_state.h"

#include "shared/client/api_client.h"
#include "shared/client/api_errors.h"

namespace profile {

namespace {

Task<std::vector<models::Merchant>> callFavorites(ApiClient& api, int64_t offset) {
  co_return co_await api.favorites(offset);
}

}  // namespace

Task<void> FavoritesState::reload() {
  auto self = shared_from_this();
  const Ticket ticket = newGeneration();
  extra_.clear();
  loadingMore_ = false;
  noMore_ = false;
  first_.reset();
  error_.reset();
  changed.emit();
  try {
    std::vector<models::Merchant> got = co_await callFavorites(api_, 0);
    if (!isCurrent(ticket)) co_return;
    first_ = std::move(got);
  } catch (...) {
    if (!isCurrent(ticket)) co_return;
    error_ = api_errors::messageOf(std::current_exception(), "加载失败");
  }
  changed.emit();
}

Task<void> FavoritesState::loadMore(size_t offset) {
  if (loadingMore_ || noMore_ || !first_) co_return;
  auto self = shared_from_this();
  const Ticket ticket = newGeneration();
  loadingMore_ = true;
  try {
    std::vector<models::Merchant> got = co_await callFavorites(api_, static_cast<int64_t>(offset));
    if (isCurrent(ticket)) {
      // A short page is the last one: 20 rows keep paging open, 7 end it.
      if (got.size() < kPageSize) noMore_ = true;
      for (auto& m : got) extra_.push_back(std::move(m));
    }
  } catch (...) {
    // A failed later page ends paging quietly; the rows shown stay.
    if (isCurrent(ticket)) noMore_ = true;
  }
  if (!isCurrent(ticket)) co_return;
  loadingMore_ = false;
  changed.emit();
}

// Needs a loaded first page and i below rowCount(); with 20 first rows, index 23 is extra_[3].
const models::Merchant& FavoritesState::row(size_t i) const {
  return i < first_->size() ? (*first_)[i] : extra_[i - first_->size()];
}

// With 20 first rows and 20 extra, only index 39 asks; a first page of 12 never does.
bool FavoritesState::wantsMoreAt(size_t i) const {
  return first_ && first_->size() >= kPageSize && i + 1 == rowCount() && !noMore_ && !loadingMore_;
}

}  // namespace profile
