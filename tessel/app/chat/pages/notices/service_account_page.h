// The platform's own account: its announcements as incoming bubbles from the bottom up,
// with day labels and the new-messages divider where the unseen ones began at opening.
// Opening refreshes them and marks them seen; the divider stays for the page's life.
#pragma once

#include <sigc++/connection.h>

#include "app/chat/pages/notices/service_account_state.h"
#include "runtime/idle_redraw.h"
#include "runtime/lazy_list.h"
#include "runtime/task.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"

class ServiceAccountPage : public KvPageScaffold {
 public:
  explicit ServiceAccountPage(const PageContext& ctx);
  ~ServiceAccountPage() override;

  bool loading() const { return loading_; }
  std::optional<int64_t> seenAtOpen() const { return seen_.value(); }
  const std::vector<service_account_page::Item>& items() const { return items_; }
  lazy_list::LazyList* list() const { return list_; }

  Task<void> _load();

 private:
  void _on();
  Gtk::Widget* build(size_t index);
  // The smaller of the list's width less 28 and 300 (300 before the list has a width).
  int bubbleWidth() const;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  Gtk::Box* column_;
  lazy_list::LazyList* list_ = nullptr;
  bool loading_ = true;
  service_account_page::SeenAtOpen seen_;
  std::vector<service_account_page::Item> items_;
  int builtWidth_ = 0;  // the bubble width the rows were built for
  sigc::connection listening_;
  IdleRedraw redraw_{[this] { _on(); }};
};
