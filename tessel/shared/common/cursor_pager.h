// A server list read page by page with an opaque cursor, as an observable model: the
// personal video pages, the creator pages, music and forum show one each through
// PagedListView. It keeps no counters of its own: paging, the one request in flight and
// dropping a stale page after a refresh are Paged's; the generation is the state's ticket.
//
//   auto pager = CursorPager<Entry>::create([api](std::optional<std::string> cursor) { ... });
//   detach(pager->refresh());      // when the page opens
//   pager->dispose();              // when it closes: nothing notifies after, late replies drop
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/screen_state.h"
#include "runtime/task.h"
#include "shared/client/api_errors.h"
#include "shared/client/paged.h"

// What PagedListView reads of a pager; only the page's row builders know the item type.
class PagerFace {
 public:
  virtual ~PagerFace() = default;
  virtual sigc::signal<void()>& notifier() = 0;
  virtual size_t count() const = 0;
  // A load of the current generation runs.
  virtual bool loading() const = 0;
  // A load has succeeded once; never goes back.
  virtual bool loaded() const = 0;
  // The last successful reply had no next cursor.
  virtual bool done() const = 0;
  // The failure of a load while nothing had ever loaded.
  virtual std::optional<ApiException> error() const = 0;
  // The failure of any other load (a later page, or a refresh over loaded items).
  virtual std::optional<ApiException> moreError() const = 0;
  virtual Task<void> refresh() = 0;
  virtual Task<void> more() = 0;
  virtual void dispose() = 0;
};

template <class T>
class CursorPager : public ScreenState, public PagerFace {
 public:
  using Json = nlohmann::json;
  // One page as a loader gives it: the reply's extra keys, the items, the next cursor.
  struct Reply {
    Json extra = Json::object();
    std::vector<T> items;
    std::optional<std::string> next;
  };
  // Reads one page; no cursor means the first.
  using Loader = std::function<Task<Reply>(std::optional<std::string> cursor)>;

  explicit CursorPager(Loader loader) : loader_(std::move(loader)) {
    paged_.fetch = [this](const typename Paged<T>::At& at) {
      return page(at.page == 0 ? std::nullopt : cursor_, ticket_);
    };
    paged_.onMoreFailed = [this](const ApiException& e) { moreFailure_ = e; };
  }
  static std::shared_ptr<CursorPager> create(Loader loader) { return std::make_shared<CursorPager>(std::move(loader)); }

  // ---- state
  const std::vector<T>& items() const { return paged_.items(); }
  // Pages change items in place, then call touch().
  std::vector<T>& mutableItems() { return paged_.mutableItems(); }
  const Json& extra() const { return extra_; }
  const std::optional<std::string>& cursor() const { return cursor_; }
  bool disposed() const { return disposed_; }

  sigc::signal<void()>& notifier() override { return changed; }
  size_t count() const override { return paged_.items().size(); }
  bool loading() const override { return paged_.loading() || paged_.loadingMore(); }
  bool loaded() const override { return everLoaded_; }
  bool done() const override { return everLoaded_ && paged_.end(); }
  std::optional<ApiException> error() const override {
    if (everLoaded_) return std::nullopt;
    return paged_.error();
  }
  // A failed refresh over loaded items reports here too: they stay, and so do the cursor
  // and the end, so `more` goes on from them.
  std::optional<ApiException> moreError() const override {
    if (loading()) return std::nullopt;  // a new load clears the last failure
    if (paged_.moreFailed()) return moreFailure_;
    return std::nullopt;
  }

  // ---- loads
  // From the first page; what shows stays until its reply replaces it in one step.
  Task<void> refresh() override {
    if (disposed_) co_return;
    auto keep = shared_from_this();
    ticket_ = newGeneration();
    co_await paged_.reset(*this, ticket_, false, true);
  }
  // The next page: only after a load succeeded, while none runs, and before the end.
  // An earlier failure does not hold it.
  Task<void> more() override {
    if (disposed_ || !everLoaded_ || loading() || paged_.end()) co_return;
    auto keep = shared_from_this();
    co_await paged_.next(*this);
  }

  // ---- changes made by the page
  // Replaces the first item that passes `test`; none passing, inserts at the top when asked.
  void upsert(const std::function<bool(const T&)>& test, T item, bool orInsert = false) {
    auto& list = paged_.mutableItems();
    auto it = std::find_if(list.begin(), list.end(), test);
    if (it != list.end()) *it = std::move(item);
    else if (orInsert) list.insert(list.begin(), std::move(item));
    notify();
  }
  void removeWhere(const std::function<bool(const T&)>& test) {
    std::erase_if(paged_.mutableItems(), test);
    notify();
  }
  void touch() { notify(); }
  // Ends the pager: its loads end, late replies drop, nobody is notified any more.
  void dispose() override {
    if (disposed_) return;
    disposed_ = true;
    unmount();
    changed.clear();
  }

 private:
  void notify() {
    if (!disposed_) changed.emit();
  }

  // One page through the loader; the reply's extra and cursor count only while its
  // generation is current (Paged drops the items of a stale one the same way).
  Task<typename Paged<T>::Page> page(std::optional<std::string> cursor, Ticket ticket) {
    auto keep = shared_from_this();
    Task<Reply> call = loader_(std::move(cursor));
    Reply reply = co_await std::move(call);
    const bool more = reply.next.has_value();
    if (ticket == ticket_ && isCurrent(ticket)) {
      extra_ = std::move(reply.extra);
      cursor_ = std::move(reply.next);
      everLoaded_ = true;
    }
    co_return typename Paged<T>::Page{std::move(reply.items), more};
  }

  Loader loader_;
  Paged<T> paged_;
  Ticket ticket_;
  Json extra_ = Json::object();
  std::optional<std::string> cursor_;
  std::optional<ApiException> moreFailure_;
  bool everLoaded_ = false;
  bool disposed_ = false;
};
