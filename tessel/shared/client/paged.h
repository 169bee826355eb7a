// A paged list on a page: the first page, then the next pages on scroll, one request in
// flight. A reset takes a ticket; a page that arrives under an older ticket is dropped,
// so a pull or a filter change during a next-page load never glues a stale page onto the
// new first page. A failed next page is asked again by the next scroll, pull or reset;
// the short-list rule (`automatic`) waits for one of those. Keep it as a member of its
// ScreenState.
//
//   Paged<Order> orders_;
//   orders_.fetch = [api](const Paged<Order>::At& at) {
//     return api.myOrders(at.last ? at.last->createdAt : "");  // read `at` before any await
//   };
//   detach(orders_.reset(*this, newGeneration()));
//   ... on scroll near the end:  detach(orders_.next(*this));
#pragma once

#include <glib.h>

#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "runtime/cancel_scope.h"
#include "runtime/screen_state.h"
#include "runtime/task.h"
#include "shared/client/api_errors.h"

template <class T>
class Paged {
 public:
  // Where the next page starts: its index (0 for the first) and the last item loaded.
  struct At {
    size_t page = 0;
    const T* last = nullptr;
  };
  // One page's items and whether more may follow.
  struct Page {
    std::vector<T> items;
    bool more = false;
    // Full pages suggest more; a short one is the end.
    static Page bySize(std::vector<T> items, size_t pageSize) {
      const bool more = items.size() >= pageSize && pageSize > 0;
      return Page{std::move(items), more};
    }
  };

  // Asks for one page. Runs before its first await with `at` valid: copy what it needs.
  std::function<Task<Page>(const At&)> fetch;
  // A later page failed (the first page's failure is error()).
  std::function<void(const ApiException&)> onMoreFailed;

  const std::vector<T>& items() const { return items_; }
  // Items changed in place by the owner (a favourite toggled, an order removed).
  std::vector<T>& mutableItems() { return items_; }
  // The first page is on its way.
  bool loading() const { return loadingFirst_; }
  // A later page is on its way.
  bool loadingMore() const { return loadingMore_; }
  // The first page failed; a reset clears it.
  const std::optional<ApiException>& error() const { return error_; }
  // The last later page failed; the next scroll asks again.
  bool moreFailed() const { return moreFailed_; }
  // The first page of the last reset has arrived (maybe empty).
  bool loaded() const { return loaded_; }
  // No page follows.
  bool end() const { return end_; }
  size_t pages() const { return pages_; }
  // First pages taken so far. While it holds, the items only grew by later pages: a view
  // appends their rows after the ones it has; when it moves, the view starts over.
  size_t firstPages() const { return firstPages_; }
  // More may come now: loaded, not at the end, nothing in flight.
  bool canAskMore(bool automatic = false) const {
    return loaded_ && !end_ && !loadingFirst_ && !loadingMore_ && !(automatic && moreFailed_);
  }

  // Starts over from the first page under `ticket` (a new generation of `state`, shared
  // with the state's other loads of the same refresh). What is shown stays until the new
  // first page arrives unless `clear` says otherwise. With `failAsMore`, a failure over a
  // loaded list counts as a failed later page: the list, its end and its paging stay, so
  // the next page follows on from it. True when the page was taken.
  Task<bool> reset(ScreenState& state, ScreenState::Ticket ticket, bool clear = true, bool failAsMore = false) {
    auto keep = state.shared_from_this();  // this Paged lives in it
    ticket_ = ticket;
    const bool wasLoaded = loaded_ && !clear, wasEnd = end_;
    const size_t wasPages = pages_;
    if (clear) {
      items_.clear();
      loaded_ = false;
    }
    pages_ = 0;
    end_ = false;
    moreFailed_ = false;
    loadingMore_ = false;  // a next page still on its way is dropped when it lands
    loadingFirst_ = true;
    error_.reset();
    state.changed.emit();
    std::optional<Page> page;
    std::optional<ApiException> failure;
    co_await ask(At{0, nullptr}, page, failure);
    if (!(ticket == ticket_)) co_return false;  // a newer reset of this list took over
    loadingFirst_ = false;
    if (!state.isCurrent(ticket)) {
      // The state moved on without resetting this list: drop the page, stop loading.
      if (state.mounted()) state.changed.emit();
      co_return false;
    }
    if (page) {
      items_ = std::move(page->items);
      end_ = !page->more;
      pages_ = 1;
      ++firstPages_;
      loaded_ = true;
    } else if (failure && failAsMore && wasLoaded) {
      end_ = wasEnd;
      pages_ = wasPages;
      moreFailed_ = true;
      if (onMoreFailed) onMoreFailed(*failure);
    } else if (failure) {
      error_ = std::move(failure);
      loaded_ = false;  // what still shows is an older list: no paging on from it
    }
    state.changed.emit();
    co_return page.has_value();
  }

  // The next page, when one may come. `automatic` (the short-list rule, not the user's
  // scroll) holds off after a failed page. True when a page was taken.
  Task<bool> next(ScreenState& state, bool automatic = false) {
    if (!canAskMore(automatic)) co_return false;
    auto keep = state.shared_from_this();
    const ScreenState::Ticket ticket = ticket_;
    loadingMore_ = true;
    state.changed.emit();
    std::optional<Page> page;
    std::optional<ApiException> failure;
    co_await ask(At{pages_, items_.empty() ? nullptr : &items_.back()}, page, failure);
    if (!(ticket == ticket_)) co_return false;
    loadingMore_ = false;
    if (!state.isCurrent(ticket)) {
      if (state.mounted()) state.changed.emit();
      co_return false;
    }
    if (page) {
      moreFailed_ = false;
      end_ = !page->more;
      ++pages_;
      for (auto& item : page->items) items_.push_back(std::move(item));
    } else if (failure) {
      moreFailed_ = true;
      if (onMoreFailed) onMoreFailed(*failure);
    }
    state.changed.emit();
    co_return page.has_value();
  }

 private:
  Task<void> ask(At at, std::optional<Page>& page, std::optional<ApiException>& failure) {
    try {
      Task<Page> call = fetch(at);
      page.emplace(co_await std::move(call));
    } catch (const Cancelled&) {
    } catch (...) {
      failure.emplace(api_errors::friendly(std::current_exception()));
    }
  }

  std::vector<T> items_;
  ScreenState::Ticket ticket_;
  std::optional<ApiException> error_;
  size_t pages_ = 0, firstPages_ = 0;
  bool loaded_ = false, end_ = false, moreFailed_ = false;
  bool loadingFirst_ = false, loadingMore_ = false;
};
