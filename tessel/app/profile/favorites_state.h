// The merchant favourites: the first page, the rows of later pages, and the one load of
// a further page at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runtime/screen_state.h"
#include "runtime/task.h"
#include "shared/client/api_client.h"
#include "shared/models/merchant_models.h"


namespace profile {

class FavoritesState : public ScreenState {
 public:
  static constexpr size_t kPageSize = 20;
  explicit FavoritesState(ApiClient& client) : api_(client.within(cancelScope())) {}

  // The first page again (the page's first build and the error view's retry): the extra
  // rows and both flags start over.
  Task<void> reload();
  // The page after the rows shown: one at a time, none once paging ended.
  Task<void> loadMore(size_t offset);

  bool pending() const { return !first_ && !error_; }
  const std::optional<std::string>& error() const { return error_; }
  const std::optional<std::vector<models::Merchant>>& first() const { return first_; }
  const std::vector<models::Merchant>& extra() const { return extra_; }
  size_t rowCount() const { return (first_ ? first_->size() : 0) + extra_.size(); }
  const models::Merchant& row(size_t i) const;
  // Whether building row `i` asks for the next page: the last row after a full first page.
  bool wantsMoreAt(size_t i) const;
  bool loadingMore() const { return loadingMore_; }
  bool noMore() const { return noMore_; }

 private:
  ApiClient api_;
  std::optional<std::vector<models::Merchant>> first_;
  std::optional<std::string> error_;
  std::vector<models::Merchant> extra_;
  bool loadingMore_ = false;
  bool noMore_ = false;
};

}  // namespace profile
